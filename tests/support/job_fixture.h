#pragma once
// A job built by hand for the output tests: a session over a temporary
// configuration, shapes and typed tool paths from outlines in world units,
// generation groups with given parameters, and the router file the job
// writes, decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/startup.h"
#include "base/guarded_io.h"
#include "edit/editing.h"
#include "files/router_file.h"
#include "files/router_file_decode.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "output/output_pipeline.h"
#include "settings/toolpath_params.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv::testing {

// One router, 1/1000 inch step, a bed that holds the test jobs, speeds
// 600 and 200 inches per minute.
inline const char* const kOneRouter = "RX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";

// A closed polygon or an open polyline through the points (world units).
inline Outline PolyOutline(const std::vector<WorldPoint>& points, bool closed) {
  Outline o;
  o.start = points.front();
  for (size_t i = 1; i < points.size(); ++i) o.segments.push_back({false, {}, {}, points[i]});
  if (closed) o.segments.push_back({false, {}, {}, points.front()});
  o.closed = closed;
  return o;
}

inline Outline Rectangle(double x0, double y0, double x1, double y1) {
  return PolyOutline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// Parameters of a generation run: depths in inches, speeds in inches per
// minute.
inline ToolpathParams MakeParams(double totalDepth, double perPass, const std::string& tool = "1/4 straight",
                                 double size = 0.25, double feed = 300, double plunge = 100) {
  ToolpathParams p;
  p.SetTotalDepth(totalDepth);
  p.SetDepthPerPass(perPass);
  p.SetBasicTool({tool, size});
  p.SetFinishTool({tool, size});
  p.SetBasicTravelSpeed(feed);
  p.SetBasicPlungeSpeed(plunge);
  p.SetFinishTravelSpeed(feed);
  p.SetFinishPlungeSpeed(plunge);
  return p;
}

class JobFixture {
 public:
  explicit JobFixture(const std::string& plotters = kOneRouter) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir.Path()) / "config");
    std::ofstream(dir / "config/zeb.ini") << "[zebinfo]\nspooldir=" << (dir / "queue") << "\n[plotters]\n"
                                          << plotters;
    std::ofstream(dir / "config/Orvane.ini") << "[intl]\niMeasure=1\n";
    session = std::make_unique<Session>(services, ConfigPathsFor(dir / "config"));
    if (!LoadSettingsAtStart(*session)) throw std::runtime_error("no router in the test configuration");
    ResetObjectLists(session->doc.lists);
    RoutingParams& p = session->doc.routing;
    p.SetFlag(LayoutFlags::kStart, kBottomLeft);
    p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
    const RouterEntry& r = session->settings.routers.entries.at(0);
    p.routerIndex = p.routerSelectIndex = 0;
    p.routerId = r.routerType;
    p.routerKind = r.routerKind;
    p.bedLength = r.bedLength;
    p.bedHeight = r.bedHeight;
  }

  Session& S() { return *session; }
  HandleHeap& Heap() { return session->doc.lists.heap; }

  ObjectHandle AddShape(const Outline& o) {
    const ObjectHandle h = BuildRecord(Heap(), {o}, PT_SHAPE, OF_VISIBLE, 0);
    EXPECT_TRUE(h && AppendToList(session->doc.lists, kDesignList, h));
    return h;
  }
  ObjectHandle AddGroup(const ToolpathParams& params) {
    const ObjectHandle g = NewGroup(session->doc.lists, kGroupList);
    EXPECT_NE(g, 0);
    std::copy(params.bytes.begin(), params.bytes.end(), Heap().Data(g));
    return g;
  }
  ObjectHandle AddPath(uint8_t type, const std::vector<Outline>& outlines, ObjectHandle group,
                       ObjectHandle source = 0) {
    const bool open = !outlines.empty() && !outlines.front().closed;
    const ObjectHandle h = BuildRecord(Heap(), outlines, type, OF_VISIBLE, open ? CONTOUR_OPEN : 0);
    EXPECT_NE(h, 0);
    RecordRef r(Heap().Data(h));
    r.SetGroup(group);
    r.SetSource(source);
    EXPECT_TRUE(AppendToList(session->doc.lists, kPathList, h));
    return h;
  }
  ObjectHandle AddPath(uint8_t type, const Outline& o, ObjectHandle group, ObjectHandle source = 0) {
    return AddPath(type, std::vector<Outline>{o}, group, source);
  }

  // Extents and layout after the records were added or the layout changed.
  void LayOut() { RecomputeExtentsAndLayout(session->doc); }

  // The router file of the job as the spooling writes it for one router.
  DecodedRouterFile WriteAndDecode(const RouterJobOptions& options = DefaultOptions()) {
    const std::string path = dir / "job.zeb";
    {
      File f = File::Open(path, FileMode::kCreate);
      EXPECT_TRUE(f.IsOpen());
      RouterFileWriter w(services, f);
      w.WriteHeader({});
      w.SetBlockCapacity(kBlockCapacity);
      WriteRouterJob(session->doc, session->services, *session, w, options);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DecodedRouterFile decoded = DecodeRouterFile(bytes);
    EXPECT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
    return decoded;
  }

  static RouterJobOptions DefaultOptions() {
    RouterJobOptions o;
    o.routerStepInches = 0.001;
    o.limits = {600, 200};
    return o;
  }

  TempDir dir;
  RecordingServices services;
  std::unique_ptr<Session> session;
};

}  // namespace orv::testing
