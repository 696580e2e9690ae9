#include "output/path_organiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/toolpaths/run_fixture.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/path_links.h"
#include "output/path_organiser_reference.h"
#include "support/job_fixture.h"
#include "support/job_generator.h"
#include "toolpaths/generation.h"

namespace orv {
namespace {

using testing::JobFixture;
using testing::MakeParams;
using testing::PolyOutline;
using testing::Rectangle;

std::vector<ObjectHandle> Handles(const HandleHeap& heap, ObjectHandle block) {
  std::vector<ObjectHandle> out;
  for (uint32_t i = 0, n = HandleCount(heap, block); i < n; ++i) out.push_back(HandleAt(heap, block, i));
  return out;
}

class Organiser : public ::testing::Test {
 protected:
  Organiser() {
    f.S().tools = {};
    f.S().tools.Append({"1/8 straight", 0.125});
    f.S().tools.Append({"1/4 straight", 0.25});
  }

  // A square of side `size` (world units) with its first node at (x, y).
  static Outline Square(double x, double y, double size = 100) { return Rectangle(x, y, x + size, y + size); }

  ObjectHandle Group(uint16_t kind, const ToolpathParams& base) {
    ToolpathParams p = base;
    p.SetKind(static_cast<int16_t>(kind));
    return f.AddGroup(p);
  }

  std::vector<ObjectHandle> Organise() {
    f.LayOut();
    HandleHeap& heap = f.Heap();
    const ObjectHandle candidates = bench::PathCandidates(f.S());
    const ObjectHandle ordered = OrganisePaths(f.S().doc, f.S().tools, candidates);
    EXPECT_NE(ordered, 0);
    std::vector<ObjectHandle> out = Handles(heap, ordered);
    heap.Free(ordered);
    heap.Free(candidates);
    return out;
  }

  PointXY FirstNode(ObjectHandle h) {
    RecordRef r(f.Heap().Data(h));
    const Node n = r.NodeAt(rec::kHeaderSize);
    return {n.x * r.XScale() + r.XOffset(), n.y * r.YScale() + r.YOffset()};
  }

  JobFixture f;
};

TEST_F(Organiser, CutsOneToolAfterTheOtherEachTimeGoingToTheNearestPath) {
  // Start at the bottom left of the design. Tool B's paths are listed first
  // and lie nearest the start, but tool A has more paths, so it goes first.
  const ObjectHandle a = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1, "1/8 straight", 0.125));
  const ObjectHandle b = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1, "1/4 STRAIGHT", 0.25));
  const ObjectHandle b1 = f.AddPath(PT_ENGRAVE, Square(0, 0), b);
  const ObjectHandle b2 = f.AddPath(PT_ENGRAVE, Square(4000, 0), b);
  const ObjectHandle a1 = f.AddPath(PT_ENGRAVE, Square(3000, 3000), a);
  const ObjectHandle a2 = f.AddPath(PT_ENGRAVE, Square(500, 500), a);
  const ObjectHandle a3 = f.AddPath(PT_ENGRAVE, Square(1500, 1500), a);
  EXPECT_EQ(Organise(), (std::vector<ObjectHandle>{a2, a3, a1, b2, b1}));
}

TEST_F(Organiser, PathsWhoseToolIsMissingFromTheTableShareOneIndex) {
  const ObjectHandle known = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1, "1/8 straight", 0.125));
  const ObjectHandle odd1 = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1, "3/8 ball", 0.375));
  const ObjectHandle odd2 = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1, "1/2 ball", 0.5));
  const ObjectHandle k = f.AddPath(PT_ENGRAVE, Square(0, 0), known);
  const ObjectHandle o1 = f.AddPath(PT_ENGRAVE, Square(2000, 0), odd1);
  const ObjectHandle o2 = f.AddPath(PT_ENGRAVE, Square(4000, 0), odd2);
  // The two paths with tools the table lacks count as one tool of two paths.
  EXPECT_EQ(Organise(), (std::vector<ObjectHandle>{o1, o2, k}));
  for (ObjectHandle h : {o1, o2}) EXPECT_EQ(LoadU16(f.Heap().Data(h) + rec::kAttr) >> 7, 2);
}

// The finish pass lies inside its rough pass and is listed first; it is cut
// after it whether or not the rough pass leaves a web (without one, the rough
// pass would free the piece and is held back by the finish pass, which only
// it can release: the organiser then lifts the hold-back rather than stop).
class FinishPass : public Organiser, public ::testing::WithParamInterface<double> {};

TEST_P(FinishPass, ComesAfterItsRoughPass) {
  ToolpathParams p = MakeParams(0.25, 0.1);
  p.SetFinishCut(true);
  p.SetWebAmount(GetParam());
  p.SetFinishTool({"1/8 straight", 0.125});
  const ObjectHandle g = Group(tp::KIND_MALE, p);
  const ObjectHandle finish = f.AddPath(PT_MALE_FINISH, Square(40, 40, 920), g);
  const ObjectHandle rough = f.AddPath(PT_MALE_BASIC, Square(0, 0, 1000), g);
  const ObjectHandle other = f.AddPath(PT_MALE_BASIC, Square(3000, 0, 1000), g);
  const ObjectHandle otherFinish = f.AddPath(PT_MALE_FINISH, Square(3040, 40, 920), g);
  const std::vector<ObjectHandle> order = Organise();
  ASSERT_EQ(order.size(), 4u);
  auto at = [&](ObjectHandle h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
  EXPECT_LT(at(rough), at(finish));
  EXPECT_LT(at(other), at(otherFinish));
}

INSTANTIATE_TEST_SUITE_P(WebAmounts, FinishPass, ::testing::Values(0.02, 0.0));

TEST_F(Organiser, CleanLinesFollowTheirOutlineEachFromItsNearerEnd) {
  const ObjectHandle g = Group(tp::KIND_CLEANOUT, MakeParams(0.125, 0.1));
  // The outline starts and ends at (0, 0). The nearer line ends close to
  // there; the farther one starts close to where the nearer one began.
  const ObjectHandle outline = f.AddPath(PT_CLEAN_FINISH, Square(0, 0, 1000), g);
  const ObjectHandle far = f.AddPath(PT_CLEAN_LINE, PolyOutline({{900, 300}, {100, 300}}, false), g);
  const ObjectHandle near = f.AddPath(PT_CLEAN_LINE, PolyOutline({{900, 100}, {100, 100}}, false), g);
  EXPECT_EQ(Organise(), (std::vector<ObjectHandle>{outline, near, far}));
  EXPECT_EQ(FirstNode(near), (PointXY{100, 100}));  // entered from its end: reversed
  EXPECT_EQ(FirstNode(far), (PointXY{900, 300}));   // the nearer end was its start
}

TEST_F(Organiser, CleanLinesWithoutAnOutlineAreStillCut) {
  const ObjectHandle g = Group(tp::KIND_CLEANOUT, MakeParams(0.125, 0.1));
  const ObjectHandle line = f.AddPath(PT_CLEAN_LINE, PolyOutline({{100, 300}, {900, 300}}, false), g);
  const ObjectHandle outline = f.AddPath(PT_CLEAN_FINISH, Square(2000, 0, 1000), g);
  EXPECT_EQ(Organise(), (std::vector<ObjectHandle>{outline, line}));
}

TEST_F(Organiser, CutsAHoleBeforeThePieceAroundIt) {
  const ObjectHandle g = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1));
  // The outline starts right at the start point, the hole far from it; a
  // second letter has a letter inside its hole, which goes first of all.
  const ObjectHandle piece = f.AddPath(PT_ENGRAVE, Square(0, 0, 1000), g);
  const ObjectHandle hole = f.AddPath(PT_ENGRAVE, Square(600, 600, 300), g);
  const ObjectHandle piece2 = f.AddPath(PT_ENGRAVE, Square(2000, 0, 1000), g);
  const ObjectHandle hole2 = f.AddPath(PT_ENGRAVE, Square(2100, 100, 800), g);
  const ObjectHandle island = f.AddPath(PT_ENGRAVE, Square(2400, 400, 200), g);
  EXPECT_EQ(Organise(), (std::vector<ObjectHandle>{hole, piece, island, hole2, piece2}));
}

TEST_F(Organiser, AnEmptyRegionGivesAnEmptyList) { EXPECT_TRUE(Organise().empty()); }

TEST_F(Organiser, LinksEachPathToItsSmallestEnclosingPathWhicheverRunMadeIt) {
  const ObjectHandle g = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1));
  const ObjectHandle other = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1));
  const ObjectHandle outer = f.AddPath(PT_ENGRAVE, Square(0, 0, 1000), g);
  const ObjectHandle middle = f.AddPath(PT_ENGRAVE, Square(100, 100, 800), g);
  const ObjectHandle inner = f.AddPath(PT_ENGRAVE, Square(300, 300, 200), g);
  const ObjectHandle line = f.AddPath(PT_ENGRAVE, PolyOutline({{150, 150}, {250, 150}}, false), g);
  const ObjectHandle crossing = f.AddPath(PT_ENGRAVE, PolyOutline({{500, 500}, {1500, 500}}, false), g);
  const ObjectHandle foreign = f.AddPath(PT_ENGRAVE, Square(400, 400, 50), other);
  const ObjectHandle insideForeign = f.AddPath(PT_ENGRAVE, Square(410, 410, 20), g);
  const ObjectHandle foreignRing = f.AddPath(PT_ENGRAVE, Square(200, 200, 600), other);
  const ObjectHandle twin1 = f.AddPath(PT_ENGRAVE, Square(3000, 0, 100), g);
  const ObjectHandle twin2 = f.AddPath(PT_ENGRAVE, Square(3000, 0, 100), other);
  HandleHeap& heap = f.Heap();
  RecordRef(heap.Data(outer)).SetLink(twin1);  // a stale link is replaced
  const ObjectHandle list = bench::PathCandidates(f.S());
  OrganiseLibrary(heap, list);
  heap.Free(list);
  auto link = [&](ObjectHandle h) { return RecordRef(heap.Data(h)).Link(); };
  EXPECT_EQ(link(outer), 0);
  EXPECT_EQ(link(middle), outer);
  EXPECT_EQ(link(foreignRing), middle);
  EXPECT_EQ(link(inner), foreignRing);
  EXPECT_EQ(link(line), middle);  // it runs outside the ring
  EXPECT_EQ(link(crossing), 0);
  EXPECT_EQ(link(foreign), inner);
  EXPECT_EQ(link(insideForeign), foreign);
  // Identical contours: the earlier lies inside the later, never the reverse.
  EXPECT_EQ(link(twin1), twin2);
  EXPECT_EQ(link(twin2), 0);
}

// A letter cut out of a plaque in a run of its own, with a finish pass and
// no web: the letter's rough pass goes through and lies around its finish
// pass, which can only come after it. That hold-back has to give, but only
// for the letter: the outline around it (with or without a finish pass of
// its own) still waits for both of the letter's passes.
class CutOutLetter : public Organiser, public ::testing::WithParamInterface<bool> {};

TEST_P(CutOutLetter, IsCutWithItsFinishPassBeforeThePlaqueOutline) {
  const bool outlineFinish = GetParam();
  ToolpathParams letterParams = MakeParams(0.5, 0.25);
  letterParams.SetFinishCut(true);
  letterParams.SetFinishTool({"1/8 straight", 0.125});
  ToolpathParams plaqueParams = letterParams;
  plaqueParams.SetFinishCut(outlineFinish);
  const ObjectHandle plaque = Group(tp::KIND_MALE, plaqueParams);
  const ObjectHandle letter = Group(tp::KIND_MALE, letterParams);
  // The outline starts right at the start point, the letter far from it.
  const ObjectHandle outline = f.AddPath(PT_MALE_BASIC, Square(0, 0, 6000), plaque);
  const ObjectHandle outlineFinishPass =
      outlineFinish ? f.AddPath(PT_MALE_FINISH, Square(40, 40, 5920), plaque) : 0;
  const ObjectHandle rough = f.AddPath(PT_MALE_BASIC, Square(4000, 4000, 1000), letter);
  const ObjectHandle finish = f.AddPath(PT_MALE_FINISH, Square(4040, 4040, 920), letter);
  std::vector<ObjectHandle> expected{rough, finish, outline};
  if (outlineFinish) expected.push_back(outlineFinishPass);
  EXPECT_EQ(Organise(), expected);
}

INSTANTIATE_TEST_SUITE_P(OutlineWithAndWithoutFinishPass, CutOutLetter, ::testing::Bool());

// A plaque cut out with a male cut, its four mounting holes drilled in a run
// of their own and a round window cut (female) with a smaller bit in a
// third, made by the generators and written as a router file.
class Plaque : public ::testing::TestWithParam<unsigned> {
 protected:
  Plaque() {
    using testing::Circle;
    using testing::Rect;
    f.S().tools = {};
    f.S().tools.Append({"1/8 straight", 0.125});
    f.S().tools.Append({"1/4 straight", 0.25});
    const ObjectHandle outline = f.AddShape(Rect(0, 0, 6, 3));
    std::vector<ObjectHandle> mounts;
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, {5.5, 0.5}, {0.5, 2.5}, {5.5, 2.5}})
      mounts.push_back(f.AddShape(Circle(x, y, 0.2)));
    const ObjectHandle window = f.AddShape(Circle(3, 1.5, 1));
    Generate(tp::KIND_MALE, {outline}, MakeParams(0.5, 0.25));
    Generate(tp::KIND_DRILL, mounts, MakeParams(0.5, 0.5));
    Generate(tp::KIND_FEMALE, {window}, MakeParams(0.5, 0.25, "1/8 straight", 0.125));
  }

  void Generate(int kind, const std::vector<ObjectHandle>& shapes, ToolpathParams params) {
    for (ObjectHandle h : shapes) RecordRef(f.Heap().Data(h)).Set(OF_SELECTED);
    params.SetKind(static_cast<int16_t>(kind));
    EXPECT_EQ(GenerateNew(f.S().doc, f.S().shell, f.S().services, f.S().settings, params), 1);
  }

  // What the router file cuts, part after part: D for each drilled hole, W
  // for the window and O for the outline (a letter for each stretch of cuts
  // of one part). The outline is what runs along the edge of the box of all
  // cuts; the window lies well inside it.
  static std::string CutOrder(const DecodedRouterFile& file) {
    std::vector<std::pair<uint8_t, PointXY>> steps;
    PointXY at;
    double xmin = 1e18, ymin = 1e18, xmax = -1e18, ymax = -1e18;
    for (const DecodedBlock& b : file.blocks)
      for (const DecodedRecord& r : b.records) {
        if (r.opcode == REC_MOVE || r.opcode == REC_CUT) at = {double(r.a), double(r.b)};
        if (r.opcode == REC_CUT_BY) at = {at.x + r.a, at.y + r.b};
        if (r.opcode != REC_CUT && r.opcode != REC_CUT_BY && r.opcode != REC_DRILL) continue;
        steps.emplace_back(r.opcode, at);
        if (r.opcode == REC_DRILL) continue;
        xmin = std::min(xmin, at.x), ymin = std::min(ymin, at.y);
        xmax = std::max(xmax, at.x), ymax = std::max(ymax, at.y);
      }
    constexpr double kEdge = 20000;  // 0.2 in, in router units
    std::string order;
    for (const auto& [opcode, p] : steps) {
      char part = 'D';
      if (opcode != REC_DRILL) {
        const bool edge =
            p.x - xmin < kEdge || xmax - p.x < kEdge || p.y - ymin < kEdge || ymax - p.y < kEdge;
        part = edge ? 'O' : 'W';
      }
      if (part == 'D' || order.empty() || order.back() != part) order += part;
    }
    return order;
  }

  testing::JobFixture f;
};

TEST_P(Plaque, DrillsAndCutsEveryHoleBeforeTheOutlineFreesIt) {
  f.S().doc.routing.SetFlag(LayoutFlags::kStart, GetParam());
  f.LayOut();
  const std::string order = CutOrder(f.WriteAndDecode());
  SCOPED_TRACE("cut order " + order);
  EXPECT_EQ(std::count(order.begin(), order.end(), 'D'), 4);
  EXPECT_EQ(std::count(order.begin(), order.end(), 'W'), 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), 'O'), 1);
  EXPECT_EQ(order.back(), 'O');
}

INSTANTIATE_TEST_SUITE_P(EveryStartPosition, Plaque, ::testing::Range(0u, 8u));

// The organiser and the plain scan, on the same generated sign, give the same
// order and leave every record byte for byte the same.
struct Job {
  const char* name;
  bench::SignJobSpec spec;
};

class Equivalence : public ::testing::TestWithParam<Job> {};

TEST_P(Equivalence, MatchesThePlainScan) {
  JobFixture fast, plain;
  bench::GenerateSignJob(fast.S(), GetParam().spec);
  bench::GenerateSignJob(plain.S(), GetParam().spec);
  HandleHeap& fh = fast.Heap();
  HandleHeap& ph = plain.Heap();
  const ObjectHandle fc = bench::PathCandidates(fast.S());
  const ObjectHandle pc = bench::PathCandidates(plain.S());
  const std::vector<ObjectHandle> candidates = Handles(fh, fc);
  ASSERT_EQ(candidates, Handles(ph, pc));
  const ObjectHandle fo = OrganisePaths(fast.S().doc, fast.S().tools, fc);
  const ObjectHandle po = reference::OrganisePaths(plain.S().doc, plain.S().tools, pc);
  const std::vector<ObjectHandle> order = Handles(fh, fo);
  ASSERT_EQ(order, Handles(ph, po));
  std::vector<ObjectHandle> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<ObjectHandle> expected = candidates;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected) << "every candidate exactly once";
  // The plaque goes round everything and is cut through: it comes last.
  if (GetParam().spec.mounted) {
    EXPECT_EQ(order.back(), candidates.back());
  }
  for (ObjectHandle h : candidates) {
    const auto a = fh.Bytes(h), b = ph.Bytes(h);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "record " << h;
  }
}

bench::SignJobSpec Spec(size_t paths, bool jitter, double web, unsigned start, uint32_t seed,
                        bool mounted = false) {
  bench::SignJobSpec s;
  s.mounted = mounted;
  s.targetPaths = paths;
  s.jitter = jitter;
  s.webInches = web;
  s.startPosition = start;
  s.seed = seed;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedSigns, Equivalence,
    ::testing::Values(Job{"jittered", Spec(1500, true, 0.02, kBottomLeft, 1)},
                      Job{"exact_grid_ties", Spec(1500, false, 0.02, kBottomLeft, 2)},
                      Job{"rough_to_full_depth", Spec(1500, true, 0.0, kTopRight, 3)},
                      Job{"grid_full_depth_centre_start", Spec(800, false, 0.0, kBottomCentre, 4)},
                      Job{"mounted_on_a_plaque", Spec(1500, true, 0.02, kTopRight, 5, true)},
                      Job{"mounted_full_depth", Spec(1500, true, 0.0, kMiddleLeft, 6, true)},
                      Job{"mounted_grid_full_depth", Spec(800, false, 0.0, kBottomLeft, 7, true)}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orv
