#pragma once
// A document with shapes made in inches, for the generators' tests: selected
// shapes in the design list, the run's parameters, and readers for the paths
// a run appended.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "support/recording_services.h"
#include "toolpaths/working_form.h"

namespace orv::testing {

struct InchPoint {
  double x = 0, y = 0;
};

inline OutlineSegment LineTo(double xInches, double yInches) {
  return {false, {}, {}, {xInches * 1000, yInches * 1000}};
}

// A closed polygon through the points (inches), in the order given.
inline Outline Polygon(const std::vector<InchPoint>& points) {
  Outline o;
  o.start = {points[0].x * 1000, points[0].y * 1000};
  for (size_t i = 1; i < points.size(); ++i) o.segments.push_back(LineTo(points[i].x, points[i].y));
  o.closed = true;
  return o;
}

inline Outline Rect(double x1, double y1, double x2, double y2, bool clockwise = false) {
  if (clockwise) return Polygon({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
  return Polygon({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

// A circle of four cubics, counter-clockwise unless `clockwise`.
inline Outline Circle(double cx, double cy, double diameter, bool clockwise = false) {
  const double r = diameter * 500;  // world units
  const double k = r * 4.0 * (std::numbers::sqrt2 - 1.0) / 3.0;
  const double x = cx * 1000, y = cy * 1000;
  Outline o;
  o.closed = true;
  o.start = {x + r, y};
  const double s = clockwise ? -1.0 : 1.0;
  const WorldPoint pts[4] = {{x, y + s * r}, {x - r, y}, {x, y - s * r}, {x + r, y}};
  WorldPoint from = o.start;
  for (const WorldPoint& to : pts) {
    // Tangents at quarter points of the circle.
    const WorldPoint d0{-(from.y - y) / r * s, (from.x - x) / r * s};
    const WorldPoint d1{-(to.y - y) / r * s, (to.x - x) / r * s};
    o.segments.push_back(
        {true, {from.x + k * d0.x, from.y + k * d0.y}, {to.x - k * d1.x, to.y - k * d1.y}, to});
    from = to;
  }
  return o;
}

// Recording services whose stop button is pressed while the progress box
// with the caption `stopIn` is up (never when it is empty), from its
// `stopAfter`-th query on.
class StageStopServices : public RecordingServices {
 public:
  void OpenProgress(std::string_view caption) override {
    RecordingServices::OpenProgress(caption);
    open_ = caption;
    queries_ = 0;
  }
  void CloseProgress() override {
    RecordingServices::CloseProgress();
    open_.clear();
  }
  bool ProgressStopRequested() override {
    if (stopIn.empty() || open_ != stopIn) return false;
    return queries_++ >= stopAfter;
  }

  std::string stopIn;
  int stopAfter = 0;

 private:
  std::string open_;
  int queries_ = 0;
};

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() : session(services, ConfigPaths{}) { ResetObjectLists(session.doc.lists); }

  HandleHeap& Heap() { return session.doc.lists.heap; }

  // A selected design shape made of the outlines.
  ObjectHandle AddShape(const std::vector<Outline>& outlines, bool selected = true) {
    const uint8_t state = static_cast<uint8_t>(OF_VISIBLE | (selected ? OF_SELECTED : 0));
    const ObjectHandle h = BuildRecord(Heap(), outlines, PT_SHAPE, state, 0);
    EXPECT_NE(h, 0);
    EXPECT_TRUE(AppendToList(session.doc.lists, kDesignList, h));
    return h;
  }

  void UseTool(int kind, double toolInches) {
    ToolpathParams& p = runParams;
    p.SetKind(static_cast<int16_t>(kind));
    ToolEntry tool;
    tool.description = "test tool";
    tool.size = toolInches;
    p.SetBasicTool(tool);
  }

  std::vector<ObjectHandle> Paths(int type = -1) {
    std::vector<ObjectHandle> out;
    const ObjectLists& lists = session.doc.lists;
    for (uint32_t i = 0; i < lists.path.count; ++i) {
      const ObjectHandle h = lists.At(kPathList, i);
      if (type < 0 || Heap().Data(h)[rec::kType] == type) out.push_back(h);
    }
    return out;
  }

  RecordRef Rec(ObjectHandle h) { return RecordRef(Heap().Data(h)); }

  // The record's node points in inches.
  std::vector<InchPoint> PointsInches(ObjectHandle h) {
    std::vector<InchPoint> out;
    const RecordRef r = Rec(h);
    for (const Node& n : ReadNodes(Heap().Bytes(h)))
      out.push_back({(n.x * r.XScale() + r.XOffset()) * 0.001, (n.y * r.YScale() + r.YOffset()) * 0.001});
    return out;
  }

  // The record's stored box in inches.
  WorldRect BoxInches(ObjectHandle h) {
    const RecordRef r = Rec(h);
    const Box16 b = r.Box();
    return {(b.xmin * r.XScale() + r.XOffset()) * 0.001, (b.ymin * r.YScale() + r.YOffset()) * 0.001,
            (b.xmax * r.XScale() + r.XOffset()) * 0.001, (b.ymax * r.YScale() + r.YOffset()) * 0.001};
  }

  ObjectHandle OnlyGroup() {
    EXPECT_EQ(session.doc.lists.group.count, 1u);
    return session.doc.lists.At(kGroupList, 0);
  }

  StageStopServices services;
  Session session;
  // The parameters of the run a test makes.
  ToolpathParams runParams;
};

}  // namespace orv::testing
