#include "output/path_organiser.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/object_lists.h"
#include "output/path_organiser_reference.h"
#include "platform/path_links.h"
#include "support/job_fixture.h"
#include "support/job_generator.h"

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
    const ObjectHandle ordered = OrganisePaths(f.S(), candidates);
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

TEST_F(Organiser, LinksEachPathToItsSmallestEnclosingPathOfTheSameGroup) {
  const ObjectHandle g = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1));
  const ObjectHandle other = Group(tp::KIND_ENGRAVE, MakeParams(0.1, 0.1));
  const ObjectHandle outer = f.AddPath(PT_ENGRAVE, Square(0, 0, 1000), g);
  const ObjectHandle middle = f.AddPath(PT_ENGRAVE, Square(100, 100, 800), g);
  const ObjectHandle inner = f.AddPath(PT_ENGRAVE, Square(300, 300, 200), g);
  const ObjectHandle line = f.AddPath(PT_ENGRAVE, PolyOutline({{150, 150}, {250, 150}}, false), g);
  const ObjectHandle crossing = f.AddPath(PT_ENGRAVE, PolyOutline({{500, 500}, {1500, 500}}, false), g);
  const ObjectHandle foreign = f.AddPath(PT_ENGRAVE, Square(400, 400, 50), other);
  const ObjectHandle twin1 = f.AddPath(PT_ENGRAVE, Square(3000, 0, 100), g);
  const ObjectHandle twin2 = f.AddPath(PT_ENGRAVE, Square(3000, 0, 100), g);
  HandleHeap& heap = f.Heap();
  RecordRef(heap.Data(outer)).SetLink(twin1);  // a stale link is replaced
  const ObjectHandle list = bench::PathCandidates(f.S());
  OrganiseLibrary(heap, list);
  heap.Free(list);
  auto link = [&](ObjectHandle h) { return RecordRef(heap.Data(h)).Link(); };
  EXPECT_EQ(link(outer), 0);
  EXPECT_EQ(link(middle), outer);
  EXPECT_EQ(link(inner), middle);
  EXPECT_EQ(link(line), middle);
  EXPECT_EQ(link(crossing), 0);
  EXPECT_EQ(link(foreign), 0);
  // Identical contours: the earlier lies inside the later, never the reverse.
  EXPECT_EQ(link(twin1), twin2);
  EXPECT_EQ(link(twin2), 0);
}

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
  const ObjectHandle fo = OrganisePaths(fast.S(), fc);
  const ObjectHandle po = reference::OrganisePaths(plain.S(), pc);
  const std::vector<ObjectHandle> order = Handles(fh, fo);
  ASSERT_EQ(order, Handles(ph, po));
  std::vector<ObjectHandle> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<ObjectHandle> expected = candidates;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected) << "every candidate exactly once";
  for (ObjectHandle h : candidates) {
    const auto a = fh.Bytes(h), b = ph.Bytes(h);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "record " << h;
  }
}

bench::SignJobSpec Spec(size_t paths, bool jitter, double web, unsigned start, uint32_t seed) {
  bench::SignJobSpec s;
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
                      Job{"grid_full_depth_centre_start", Spec(800, false, 0.0, kBottomCentre, 4)}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orv
