// The soak run: a few hundred random designs (letters with holes and
// islands, slivers, overlapping and self-intersecting shapes, degenerate and
// open outlines, from a hundredth of an inch to a hundred inches) go through
// every generation kind and the router file output. A run may make nothing
// or show a message; it may not crash, leave a record that overruns its
// block, a path whose group is gone, or a router file that does not decode.
//
// Every design has its own seed; a failure names it. ORVANE_SOAK_SEED=n runs
// that one design alone; ORVANE_SOAK_DESIGNS=n runs n designs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "files/router_file_decode.h"
#include "job_generator.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "settings/toolpath_params.h"
#include "sign_generator.h"
#include "support/job_fixture.h"
#include "toolpaths/generation.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace orv {
namespace {

using signgen::Ellipse;
using signgen::Polygon;

// A bed that takes the hundred-inch designs twice over.
const char* const kLargeBedRouter = "RX3-1=1,0.001,240.0,240.0,51,5,600.0,200.0\n";

constexpr uint32_t kFirstSeed = 20261222;
#ifdef NDEBUG
constexpr int kDesigns = 300;
#else
constexpr int kDesigns = 32;  // the sanitizer build is many times slower
#endif

// The design being worked on, for a crash report: a crash never reaches
// the test's own failure messages.
char g_current[96] = "soak: no design started\n";

// Plain write(2): this runs inside a signal handler.
void SayCurrentDesign() {
  if (::write(2, g_current, std::char_traits<char>::length(g_current)) < 0) return;
}

extern "C" void OnFatalSignal(int sig) {
  SayCurrentDesign();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void InstallCrashReport() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(SayCurrentDesign);
#else
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) std::signal(sig, OnFatalSignal);
#endif
}

// ---------------------------------------------------------------------------
// Random designs, world units, lower left near (1000, 1000)

enum class Family {
  kLetters,
  kSliver,
  kOverlap,
  kSelfCrossing,
  kDegenerate,
  kScribble,
  kPrebuiltJob,
  kDense
};

const char* NameOf(Family f) {
  switch (f) {
    case Family::kLetters:
      return "letters";
    case Family::kSliver:
      return "slivers";
    case Family::kOverlap:
      return "overlapping";
    case Family::kSelfCrossing:
      return "self-crossing";
    case Family::kDegenerate:
      return "degenerate";
    case Family::kScribble:
      return "scribble";
    case Family::kDense:
      return "dense";
    case Family::kPrebuiltJob:
      return "prebuilt job";
    default:
      return "?";
  }
}

class DesignMaker {
 public:
  explicit DesignMaker(std::mt19937& rng) : rng_(rng) {}

  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Coin(double p = 0.5) { return Uniform(0, 1) < p; }

  // A shape's size in world units: mostly sign-sized, sometimes a hundredth
  // of an inch or a hundred inches.
  double ShapeSize() {
    const int c = Pick(10);
    if (c == 0) return Uniform(5, 20);
    if (c == 1) return Uniform(90000, 110000);
    if (c <= 3) return Uniform(50, 400);
    return Uniform(500, 4000);
  }

  WorldPoint At(double x, double y) { return {std::round(x), std::round(y)}; }

  // The shapes of one design: each entry becomes one record.
  std::vector<std::vector<Outline>> Make(Family f) {
    std::vector<std::vector<Outline>> shapes;
    const int count = f == Family::kDense ? 1 : 1 + Pick(f == Family::kLetters ? 8 : 4);
    double x = 1000;
    for (int i = 0; i < count; ++i) {
      const double size = ShapeSize();
      const double y = 1000 + Uniform(0, 200);
      std::vector<Outline> outlines;
      switch (f) {
        case Family::kLetters:
          signgen::Letter(Pick(10), x, y, size * Uniform(0.5, 1.0), size, outlines);
          break;
        case Family::kSliver:
          Sliver(x, y, size, outlines);
          break;
        case Family::kOverlap:
          Overlap(x, y, size, outlines);
          break;
        case Family::kSelfCrossing:
          SelfCrossing(x, y, size, outlines);
          break;
        case Family::kDegenerate:
          Degenerate(x, y, size, outlines);
          break;
        case Family::kDense:
          Dense(x, y, size, outlines);
          break;
        default:
          Scribble(x, y, size, outlines);
          break;
      }
      if (!outlines.empty()) shapes.push_back(std::move(outlines));
      // Neighbours sometimes overlap: the step may be shorter than the shape.
      x += size * Uniform(0.6, 1.3) + 50;
    }
    return shapes;
  }

 private:
  void Sliver(double x, double y, double size, std::vector<Outline>& out) {
    const double thin = std::max(1.0, size * Uniform(0.0005, 0.02));
    switch (Pick(3)) {
      case 0:  // a thin bar, perhaps tilted
        if (Coin())
          out.push_back(Polygon({At(x, y), At(x + thin, y), At(x + thin, y + size), At(x, y + size)}));
        else
          out.push_back(Polygon({At(x, y), At(x + size, y + size * 0.7), At(x + size, y + size * 0.7 + thin),
                                 At(x, y + thin)}));
        break;
      case 1:  // a needle triangle
        out.push_back(Polygon({At(x, y), At(x + size, y + thin), At(x, y + 2 * thin)}, Coin()));
        break;
      default:  // a thin ring: an outline and a hole just inside it
        out.push_back(Polygon({At(x, y), At(x + size, y), At(x + size, y + size), At(x, y + size)}));
        out.push_back(Polygon({At(x + thin, y + thin), At(x + size - thin, y + thin),
                               At(x + size - thin, y + size - thin), At(x + thin, y + size - thin)},
                              true));
        break;
    }
  }

  void Overlap(double x, double y, double size, std::vector<Outline>& out) {
    const int n = 2 + Pick(3);
    for (int i = 0; i < n; ++i) {
      const double cx = x + size * Uniform(0.2, 0.8), cy = y + size * Uniform(0.2, 0.8);
      const double r = size * Uniform(0.15, 0.45);
      // Same or opposite turning: unions and differences both.
      if (Coin())
        out.push_back(Ellipse(cx, cy, r, r * Uniform(0.4, 1.0), Coin(0.3)));
      else
        out.push_back(Polygon(
            {At(cx - r, cy - r), At(cx + r, cy - r), At(cx + r, cy + r), At(cx - r, cy + r)}, Coin(0.3)));
    }
  }

  void SelfCrossing(double x, double y, double size, std::vector<Outline>& out) {
    switch (Pick(4)) {
      case 0:  // bow tie
        out.push_back(Polygon({At(x, y), At(x + size, y + size), At(x + size, y), At(x, y + size)}));
        break;
      case 1: {  // a star drawn in one stroke
        const int points = 5 + 2 * Pick(3);
        const int skip = points / 2;
        std::vector<WorldPoint> pts;
        for (int k = 0; k < points; ++k) {
          const double a = 2 * std::numbers::pi * (k * skip % points) / points;
          pts.push_back(At(x + size / 2 * (1 + std::cos(a)), y + size / 2 * (1 + std::sin(a))));
        }
        out.push_back(Polygon(pts));
        break;
      }
      case 2: {  // a figure eight of two cubics crossing at the middle
        Outline o;
        o.closed = true;
        o.start = At(x, y + size / 2);
        o.segments.push_back(
            {true, At(x, y + size * 1.2), At(x + size, y - size * 0.2), At(x + size, y + size / 2)});
        o.segments.push_back(
            {true, At(x + size, y + size * 1.2), At(x, y - size * 0.2), At(x, y + size / 2)});
        out.push_back(o);
        break;
      }
      default: {  // a square whose last side loops back across it
        out.push_back(
            Polygon({At(x, y), At(x + size, y), At(x + size, y + size), At(x + size * 0.2, y + size),
                     At(x + size * 0.8, y - size * 0.3), At(x, y + size * 0.5)}));
        break;
      }
    }
  }

  void Degenerate(double x, double y, double size, std::vector<Outline>& out) {
    switch (Pick(5)) {
      case 0:  // collinear: no area at all
        out.push_back(Polygon({At(x, y), At(x + size / 2, y + size / 2), At(x + size, y + size)}));
        break;
      case 1:  // repeated points and a zero-length side
        out.push_back(Polygon({At(x, y), At(x, y), At(x + size, y), At(x + size, y), At(x + size, y + size),
                               At(x, y + size), At(x, y + size)}));
        break;
      case 2: {  // a closed outline of one line: there and back
        Outline o;
        o.closed = true;
        o.start = At(x, y);
        o.segments.push_back({false, {}, {}, At(x + size, y + size)});
        o.segments.push_back({false, {}, {}, At(x, y)});
        out.push_back(o);
        break;
      }
      case 3: {  // an open polyline, perhaps with a curve
        Outline o;
        o.start = At(x, y);
        o.segments.push_back({false, {}, {}, At(x + size / 2, y + size)});
        o.segments.push_back({Coin(), At(x + size / 2, y), At(x + size, y + size), At(x + size, y)});
        out.push_back(o);
        break;
      }
      default: {  // a cubic whose control points sit on its ends
        Outline o;
        o.closed = true;
        o.start = At(x, y);
        o.segments.push_back({true, At(x, y), At(x + size, y), At(x + size, y)});
        o.segments.push_back({true, At(x + size, y), At(x, y + size), At(x, y)});
        out.push_back(o);
        break;
      }
    }
  }

  // A wavy ring of thousands of vertices, up to what one record holds:
  // its offsets may need more nodes than fit.
  void Dense(double x, double y, double size, std::vector<Outline>& out) {
    const int n = 1000 + Pick(12000);
    const double r = size / 2, wave = r * Uniform(0.01, 0.2);
    const int waves = 3 + Pick(200);
    std::vector<WorldPoint> pts;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      const double rr = r - wave + wave * std::sin(waves * a);
      pts.push_back(At(x + r + rr * std::cos(a), y + r + rr * std::sin(a)));
    }
    out.push_back(Polygon(pts));
  }

  // Random points in a box joined in random order, lines and cubics mixed.
  void Scribble(double x, double y, double size, std::vector<Outline>& out) {
    Outline o;
    o.closed = !Coin(0.1);
    o.start = At(x + Uniform(0, size), y + Uniform(0, size));
    const int n = 2 + Pick(12);
    for (int i = 0; i < n; ++i) {
      OutlineSegment s;
      s.curve = Coin(0.4);
      if (s.curve) {
        s.c1 = At(x + Uniform(-0.2, 1.2) * size, y + Uniform(-0.2, 1.2) * size);
        s.c2 = At(x + Uniform(-0.2, 1.2) * size, y + Uniform(-0.2, 1.2) * size);
      }
      s.end = At(x + Uniform(0, size), y + Uniform(0, size));
      o.segments.push_back(s);
    }
    if (o.closed) o.segments.push_back({false, {}, {}, o.start});
    out.push_back(o);
  }

  std::mt19937& rng_;
};

// ---------------------------------------------------------------------------
// The runs

struct SoakRun {
  const char* name;
  int kind;
  bool finishCut = false, inlay = false, lead = false, reverse = false;
  int16_t direction = kDirectionHorizontal;
  bool diagonals = false;
};

const SoakRun kRuns[] = {
    {"engrave", tp::KIND_ENGRAVE},
    {"male", tp::KIND_MALE},
    {"male finish", tp::KIND_MALE, true},
    {"male inlay", tp::KIND_MALE, false, true},
    {"male inlay finish lead", tp::KIND_MALE, true, true, true, true},
    {"male lead", tp::KIND_MALE, false, false, true},
    {"female", tp::KIND_FEMALE},
    {"female finish lead", tp::KIND_FEMALE, true, false, true, true},
    {"female inlay", tp::KIND_FEMALE, false, true},
    {"cleanout horizontal", tp::KIND_CLEANOUT, false, false, false, false, kDirectionHorizontal, false},
    {"cleanout vertical diagonals", tp::KIND_CLEANOUT, false, false, false, false, kDirectionVertical, true},
    {"cleanout horizontal diagonals", tp::KIND_CLEANOUT, false, false, false, false, kDirectionHorizontal,
     true},
    {"cleanout vertical", tp::KIND_CLEANOUT, false, false, false, false, kDirectionVertical, false},
    {"drill", tp::KIND_DRILL},
};

class SoakTest : public ::testing::Test, public testing::JobFixture {
 protected:
  SoakTest() : JobFixture(kLargeBedRouter) {}

  // Every record of the design and path lists whole and inside its block,
  // every path's group alive in the group list.
  ::testing::AssertionResult RecordsSound() {
    const ObjectLists& l = S().doc.lists;
    HandleHeap& heap = Heap();
    std::vector<ObjectHandle> groups;
    for (uint32_t i = 0; i < l.group.count; ++i) groups.push_back(l.At(kGroupList, i));
    for (uint16_t list : {kDesignList, kPathList}) {
      const uint32_t n = list == kDesignList ? l.design.count : l.path.count;
      for (uint32_t i = 0; i < n; ++i) {
        const ObjectHandle h = l.At(list, i);
        const auto where = [&] {
          return ::testing::AssertionFailure()
                 << (list == kDesignList ? "design" : "path") << " record " << i << " (handle " << h << "): ";
        };
        if (!heap.IsLive(h)) return where() << "handle not live";
        if (!IsWellFormedRecord(heap.Bytes(h))) return where() << "malformed, " << heap.Size(h) << " bytes";
        const RecordRef r(heap.Data(h));
        if (r.UsedSize() > r.AllocSize() || r.AllocSize() > heap.Size(h))
          return where() << "used " << r.UsedSize() << ", allocated " << r.AllocSize() << ", block "
                         << heap.Size(h);
        if (list == kPathList && std::find(groups.begin(), groups.end(), r.Group()) == groups.end())
          return where() << "its group " << r.Group() << " is not in the group list";
      }
    }
    if (services.waitDepth != 0)
      return ::testing::AssertionFailure() << "wait cursor left at " << services.waitDepth;
    return ::testing::AssertionSuccess();
  }

  void SelectAllShapes() {
    const ObjectLists& l = S().doc.lists;
    for (uint32_t i = 0; i < l.design.count; ++i) {
      RecordRef r(Heap().Data(l.At(kDesignList, i)));
      if (!r.Has(OF_DELETED)) r.Set(OF_SELECTED);
    }
  }

  // The kind's defaults, then the tools, depths and speeds a user would
  // have entered.
  void UseParams(const SoakRun& run, double tool, double finishTool) {
    ToolpathParams p;
    ReadDefaults(S().prog, false, run.kind, p);
    p.SetKind(static_cast<int16_t>(run.kind));
    p.SetBasicTool({"basic", tool});
    p.SetFinishTool({"finish", finishTool});
    p.SetTotalDepth(0.25);
    p.SetDepthPerPass(0.1);
    p.SetBasicTravelSpeed(300);
    p.SetBasicPlungeSpeed(100);
    p.SetFinishTravelSpeed(200);
    p.SetFinishPlungeSpeed(80);
    p.SetFinishCut(run.finishCut);
    p.SetFinishAmount(0.01);
    p.SetInlay(run.inlay);
    p.SetLipWidth(run.inlay ? 0.05 : 0);
    p.SetLipHeight(run.inlay ? 0.05 : 0);
    p.SetGap(run.inlay ? 0.005 : 0);
    p.SetLeadInOut(run.lead);
    p.SetReverseCut(run.reverse);
    p.SetDirection(run.direction);
    p.SetUseDiagonals(run.diagonals);
    p.SetOverlap(10);
    p.SetSafetyDistance(10);
    runParams = p;
  }

  // The parameters of the next run.
  ToolpathParams runParams;

  // Per run, the designs it made paths for: a soak where a kind never
  // makes anything tests nothing of it.
  int productive[std::size(kRuns)] = {};

  void ForgetServiceHistory() {
    services.boxes.clear();
    services.log.clear();
    services.statusHistory.clear();
    services.progressSteps.clear();
  }

  // One design through every run and the output.
  void Soak(uint32_t seed) {
    std::snprintf(g_current, sizeof g_current, "soak: crashed in the design of seed %u\n", seed);
    std::mt19937 rng(seed);
    DesignMaker maker(rng);
    // Dense outlines take seconds a run; a few of them make the point.
    const Family family =
        maker.Coin(0.04) ? Family::kDense : static_cast<Family>(maker.Pick(static_cast<int>(Family::kDense)));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (" + NameOf(family) + ")");
    ForgetServiceHistory();

    double largest = 0;
    if (family == Family::kPrebuiltJob) {
      bench::SignJobSpec spec;
      spec.targetPaths = static_cast<size_t>(20 + maker.Pick(200));
      spec.hatchRows = 2 + maker.Pick(10);
      spec.seed = seed;
      bench::GenerateSignJob(S(), spec);
      largest = 800;
    } else {
      ASSERT_TRUE(ResetObjectLists(S().doc.lists));
      for (const std::vector<Outline>& shape : maker.Make(family)) {
        const ObjectHandle h = BuildRecord(Heap(), shape, PT_SHAPE, OF_VISIBLE, 0);
        if (!h) continue;  // a shape the records cannot hold is refused, not a fault
        ASSERT_TRUE(AppendToList(S().doc.lists, kDesignList, h));
        const RecordRef r(Heap().Data(h));
        const Box16 b = r.Box();
        largest = std::max(
            {largest, (b.xmax - b.xmin) * std::fabs(r.XScale()), (b.ymax - b.ymin) * std::fabs(r.YScale())});
      }
    }
    ASSERT_TRUE(RecordsSound()) << "after building the design";

    // Small tools for small work; the big signs are cut with big tools.
    const double tools[] = {0.0625, 0.125, 0.25, 0.5};
    for (const SoakRun& run : kRuns) {
      const int smallest = largest > 20000 ? 2 : 0;
      const double tool = tools[smallest + maker.Pick(4 - smallest)];
      const double finish = std::min(tool, tools[smallest + maker.Pick(4 - smallest)]);
      SCOPED_TRACE(std::string(run.name) + ", tool " + std::to_string(tool));
      UseParams(run, tool, finish);
      SelectAllShapes();
      const uint32_t pathsBefore = S().doc.lists.path.count;
      const int made = GenerateNew(S().doc, S().shell, S().services, S().settings, runParams);
      EXPECT_TRUE(made == 0 || made == 1) << made;
      if (S().doc.lists.path.count > pathsBefore) ++productive[&run - kRuns];
      ASSERT_TRUE(RecordsSound()) << "after " << run.name;
    }

    RoutingParams& routing = S().doc.routing;
    routing.xrep = routing.yrep = 1;
    if (largest < 20000 && maker.Coin(0.2)) {
      routing.xrep = static_cast<uint16_t>(1 + maker.Pick(3));
      routing.yrep = static_cast<uint16_t>(1 + maker.Pick(2));
      routing.xgap = routing.ygap = 0.5;
    }
    LayOut();
    const DecodedRouterFile file = WriteAndDecode();
    ASSERT_TRUE(file.ok) << file.error << " at " << file.errorOffset;
    EXPECT_FALSE(file.blocks.empty());
    ASSERT_TRUE(RecordsSound()) << "after the output";
  }
};

TEST_F(SoakTest, RandomDesignsThroughEveryKindAndTheOutput) {
  InstallCrashReport();
  if (const char* one = std::getenv("ORVANE_SOAK_SEED")) {
    Soak(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
    return;
  }
  // A longer soak: ORVANE_SOAK_DESIGNS=n.
  const char* more = std::getenv("ORVANE_SOAK_DESIGNS");
  const int designs = more ? std::max(1, std::atoi(more)) : kDesigns;
  // One failing design is enough to read; the rest would mostly repeat it.
  for (int i = 0; i < designs; ++i) {
    const uint32_t seed = kFirstSeed + static_cast<uint32_t>(i);
    Soak(seed);
    if (HasFailure()) {
      ADD_FAILURE() << "design of seed " << seed << " failed; rerun it alone with ORVANE_SOAK_SEED=" << seed;
      break;
    }
  }
  if (HasFailure()) return;
  for (const SoakRun& run : kRuns) EXPECT_GT(productive[&run - kRuns], designs / 4) << run.name;
}

}  // namespace
}  // namespace orv
