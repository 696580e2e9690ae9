#include "output/output_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/document_open.h"
#include "edit/repeats.h"
#include "files/job_file.h"
#include "layout/job_layout.h"
#include "model/record_extents.h"
#include "support/job_fixture.h"
#include "support/router_trace.h"

namespace orv {
namespace {

using testing::JobFixture;
using testing::MakeParams;
using testing::PolyOutline;
using testing::Rectangle;

std::vector<std::pair<int, int>> Blocks(const DecodedRouterFile& f) {
  std::vector<std::pair<int, int>> out;
  for (const DecodedBlock& b : f.blocks) out.emplace_back(b.type, b.parameter);
  return out;
}

std::vector<DecodedRecord> RecordsOf(const DecodedRouterFile& f, uint16_t type, uint16_t parameter,
                                     uint8_t opcode) {
  std::vector<DecodedRecord> out;
  for (const DecodedBlock& b : f.blocks) {
    if (b.type != type || b.parameter != parameter) continue;
    for (const DecodedRecord& r : b.records)
      if (r.opcode == opcode) out.push_back(r);
  }
  return out;
}

std::vector<DecodedRecord> AllRecords(const DecodedRouterFile& f, uint8_t opcode) {
  std::vector<DecodedRecord> out;
  for (const DecodedBlock& b : f.blocks)
    for (const DecodedRecord& r : b.records)
      if (r.opcode == opcode) out.push_back(r);
  return out;
}

// A 1 x 1 inch square engraved in one pass, at the origin of the job.
struct SquareJob : JobFixture {
  SquareJob() {
    const ObjectHandle shape = AddShape(Rectangle(0, 0, 1000, 1000));
    group = AddGroup(MakeParams(0.1, 0.1));
    AddPath(PT_ENGRAVE, Rectangle(0, 0, 1000, 1000), group, shape);
    LayOut();
  }
  ObjectHandle group = 0;
};

TEST(OutputPipelineBlocks, PlainJobIsStartBodyFinishLast) {
  SquareJob job;
  const DecodedRouterFile f = job.WriteAndDecode();
  EXPECT_EQ(Blocks(f), (std::vector<std::pair<int, int>>{
                           {BLK_START, 0}, {BLK_BODY, 0}, {BLK_FINISH, 0}, {BLK_LAST, 0}}));
  const auto& start = f.blocks[0].records;
  ASSERT_EQ(start.size(), 5u);
  EXPECT_EQ(start[0].opcode, REC_CONTROL);
  EXPECT_EQ(start[1].opcode, REC_MODE);
  EXPECT_EQ(start[1].a, 1);  // rout
  EXPECT_EQ(start[2].a, kSetupValue);
  EXPECT_EQ(start[3].text, "Job Start. Load Material");
  EXPECT_EQ(start[4].a, 4);
  EXPECT_EQ(f.blocks[3].records.front().opcode, REC_END);
}

TEST(OutputPipelineBlocks, GridRepeatsWriteOneBodyAndStepsFromRepeatToRepeat) {
  SquareJob job;
  RoutingParams& p = job.S().doc.routing;
  p.xrep = 2;
  p.yrep = 3;
  p.xgap = 0.5;
  p.ygap = 0.25;
  job.LayOut();
  const DecodedRouterFile f = job.WriteAndDecode();
  EXPECT_EQ(Blocks(f), (std::vector<std::pair<int, int>>{{BLK_START, 0},
                                                         {BLK_REPEAT_BODY, 1},
                                                         {BLK_REPEAT_LIST, 1},
                                                         {BLK_COPY, 2},
                                                         {BLK_COPY_END, 2},
                                                         {BLK_COPY, 3},
                                                         {BLK_COPY_END, 3},
                                                         {BLK_COPY, 4},
                                                         {BLK_COPY_END, 4},
                                                         {BLK_COPY, 5},
                                                         {BLK_COPY_END, 5},
                                                         {BLK_COPY, 6},
                                                         {BLK_COPY_END, 6},
                                                         {BLK_FINISH, 0},
                                                         {BLK_LAST, 0}}));
  // The region is the job box: 1 inch square. A row up is height + ygap;
  // column 1, row 0 is one column right and two rows down.
  const auto up = RecordsOf(f, BLK_COPY, 3, REC_MOVE);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(std::make_pair(up[0].a, up[0].b), std::make_pair(0, 125000));
  const auto right = RecordsOf(f, BLK_COPY, 4, REC_MOVE);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(std::make_pair(right[0].a, right[0].b), std::make_pair(150000, -250000));
  EXPECT_EQ(RecordsOf(f, BLK_COPY, 4, REC_CONTROL).at(0).a, 6);
  // The end move is in the frame of the last repeat (the top one), back
  // down to the bottom row.
  const auto end = RecordsOf(f, BLK_FINISH, 0, REC_MOVE);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(std::make_pair(end[0].a, end[0].b), std::make_pair(0, -250000));
}

TEST(OutputPipelineBlocks, WithUseMaterialRepeatsStepByTheUnscaledJob) {
  SquareJob job;
  RoutingParams& p = job.S().doc.routing;
  p.hscale = 2;  // the region doubles, the records' extents do not
  p.xrep = 2;
  p.xgap = 0.5;
  job.LayOut();
  job.S().doc.useMaterial = true;
  job.S().doc.materialLengthInches = 10;
  const DecodedRouterFile f = job.WriteAndDecode();
  const auto step = RecordsOf(f, BLK_COPY, 2, REC_MOVE);
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(std::make_pair(step[0].a, step[0].b), std::make_pair(150000, 0));
  const auto end = RecordsOf(f, BLK_FINISH, 0, REC_MOVE);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(std::make_pair(end[0].a, end[0].b), std::make_pair(900000, 0));
}

TEST(OutputPipelineBlocks, InPlaceRepeatsGoToTheParkPositionWithACountText) {
  SquareJob job;
  RoutingParams& p = job.S().doc.routing;
  p.SetOption(JobOutputBits::kInPlaceRepeats, 1);
  p.inPlaceRepeats = 3;
  p.parkX = 10;
  p.parkY = 2.5;
  const DecodedRouterFile f = job.WriteAndDecode();
  for (int n : {2, 3}) {
    const auto move = RecordsOf(f, BLK_COPY, static_cast<uint16_t>(n), REC_MOVE);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(std::make_pair(move[0].a, move[0].b), std::make_pair(1000000, 250000));
  }
  EXPECT_EQ(RecordsOf(f, BLK_COPY, 2, REC_TEXT).at(0).text, "  1 of   3 done.Start for next");
  EXPECT_EQ(RecordsOf(f, BLK_COPY, 3, REC_TEXT).at(0).text, "  2 of   3 done.Start for next");
  EXPECT_TRUE(RecordsOf(f, BLK_COPY, 4, REC_MOVE).empty());
}

TEST(OutputPipelineDepth, PathDepthFollowsInlayAndFinishSettings) {
  struct Case {
    uint8_t type;
    bool inlay, finish;
    double expected;
  };
  // total 0.5, web 0.1, lip 0.2
  const Case cases[] = {
      {PT_ENGRAVE, false, false, 0.5},         {PT_MALE_BASIC, false, true, 0.4},
      {PT_MALE_BASIC, true, false, 0.0},       {PT_MALE_INLAY_BASIC, true, false, 0.3},
      {PT_MALE_LIP_ROUGH, false, false, 0.0},  {PT_MALE_LIP_ROUGH, true, true, 0.4},
      {PT_MALE_FINISH, false, true, 0.5},      {PT_MALE_FINISH, true, false, 0.0},
      {PT_MALE_INLAY_FINISH, true, true, 0.3}, {PT_MALE_LIP_FINISH, true, false, 0.5},
      {PT_CLEAN_LINE, true, true, 0.5},        {PT_DRILL, false, false, 0.5},
      {PT_MATERIAL_BOX, false, false, 0.0},
  };
  for (const Case& c : cases) {
    ToolpathParams p = MakeParams(0.5, 0.1);
    p.SetWebAmount(0.1);
    p.SetLipHeight(0.2);
    p.SetInlay(c.inlay);
    p.SetFinishCut(c.finish);
    EXPECT_NEAR(PathDepth(c.type, p), c.expected, 1e-12) << "type " << int{c.type} << " inlay " << c.inlay;
  }
}

TEST(OutputPipelineDepth, PassesAreEvenAndTheLastReachesTheFullDepth) {
  SquareJob job;
  std::copy_n(MakeParams(0.25, 0.1).bytes.begin(), tp::kRecordSize, job.Heap().Data(job.group));
  const DecodedRouterFile f = job.WriteAndDecode();
  std::vector<int32_t> depths;
  for (const DecodedRecord& r : RecordsOf(f, BLK_BODY, 0, REC_DEPTH)) depths.push_back(r.a);
  EXPECT_EQ(depths, (std::vector<int32_t>{8333, 16666, 25000}));

  struct Case {
    uint8_t type;
    bool plot, allPasses;
    int32_t passes;
  };
  for (const Case& c : {Case{PT_ENGRAVE, false, false, 3}, Case{PT_MALE_FINISH, false, false, 1},
                        Case{PT_ENGRAVE, true, false, 1}, Case{PT_ENGRAVE, true, true, 3}}) {
    const PassPlan plan = MakePassPlan(c.type, MakeParams(0.25, 0.1), c.plot, c.allPasses);
    EXPECT_EQ(plan.passes, c.passes) << int{c.type} << c.plot << c.allPasses;
    EXPECT_EQ(plan.DepthOf(plan.passes - 1), 25000);
  }
  EXPECT_EQ(MakePassPlan(PT_ENGRAVE, MakeParams(0.0, 0.1), false, false).DepthOf(0), 0);
  // No depth per pass: never the whole depth in one pass, which output
  // refuses beforehand; a plot of one pass draws at the depth.
  const PassPlan none = MakePassPlan(PT_ENGRAVE, MakeParams(0.25, 0.0), false, false);
  EXPECT_EQ(none.passes, 1);
  EXPECT_EQ(none.DepthOf(0), 0);
  EXPECT_EQ(MakePassPlan(PT_ENGRAVE, MakeParams(0.25, 0.0), true, true).DepthOf(0), 0);
  EXPECT_EQ(MakePassPlan(PT_ENGRAVE, MakeParams(0.25, 0.0), true, false).DepthOf(0), 25000);
}

TEST(OutputPipelineDepth, ARunWithADepthAndNoDepthPerPassIsNamedAndNotSent) {
  SquareJob job;
  ToolpathParams old = MakeParams(0.25, 0.0);
  old.SetKind(tp::KIND_ENGRAVE);
  std::copy_n(old.bytes.begin(), tp::kRecordSize, job.Heap().Data(job.group));
  RoutingParams& p = job.S().doc.routing;
  struct Case {
    bool plot, allPasses, sent;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    job.services.boxes.clear();
    p.SetFlag(LayoutFlags::kPen, c.plot ? 1u : 0u);
    p.SetOption(JobOutputBits::kPlotMultiPass, c.allPasses ? 1u : 0u);
    EXPECT_EQ(CheckDepthsPerPass(job.S().doc, job.S().services, job.S().settings), c.sent)
        << c.plot << c.allPasses;
    if (c.sent) {
      EXPECT_TRUE(job.services.boxes.empty());
      continue;
    }
    ASSERT_EQ(job.services.Numbers(), (std::vector<int>{kNoDepthPerPassMessage}));
    EXPECT_EQ(job.services.boxes[0].request.text,
              "The engraving with 1/4 straight has a depth of 0.250 but no depth per pass.\r\n"
              "Open one of its paths and give a depth per pass.");
  }
  // A depth of nothing needs no passes.
  std::copy_n(MakeParams(0.0, 0.0).bytes.begin(), tp::kRecordSize, job.Heap().Data(job.group));
  p.SetFlag(LayoutFlags::kPen, 0u);
  EXPECT_TRUE(CheckDepthsPerPass(job.S().doc, job.S().services, job.S().settings));
}

TEST(OutputPipelinePaths, ClosedContourMovesOnceOpenOneEveryPass) {
  struct Case {
    bool closed;
    size_t moves;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 3}}) {
    JobFixture job;
    const ObjectHandle g = job.AddGroup(MakeParams(0.3, 0.1));
    job.AddPath(PT_ENGRAVE, PolyOutline({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, c.closed), g);
    job.LayOut();
    const DecodedRouterFile f = job.WriteAndDecode();
    EXPECT_EQ(RecordsOf(f, BLK_BODY, 0, REC_DEPTH).size(), 3u);
    EXPECT_EQ(RecordsOf(f, BLK_BODY, 0, REC_MOVE).size(), c.moves) << "closed " << c.closed;
  }
}

TEST(OutputPipelinePaths, RelativeStepsUpTo32767RouterUnits) {
  struct Case {
    double scale;
    int16_t local;
    uint8_t opcode;
    int32_t value;
  };
  // 32767 * 0.01 and 16384 * 0.02 world units: steps of 32767 and 32768.
  for (const Case& c : {Case{0.01, 32767, REC_CUT_BY, 32767}, Case{0.02, 16384, REC_CUT, 32768}}) {
    JobFixture job;
    const ObjectHandle g = job.AddGroup(MakeParams(0.1, 0.1));
    const ObjectHandle h = job.AddPath(PT_ENGRAVE, PolyOutline({{0, 0}, {1, 0}}, false), g);
    RecordRef r(job.Heap().Data(h));
    r.SetXScale(c.scale);
    Node second = r.NodeAt(rec::kHeaderSize + kNodeSize);
    second.x = c.local;
    r.StoreNode(second);
    UpdateExtents(job.Heap(), h);
    job.LayOut();
    const DecodedRouterFile f = job.WriteAndDecode();
    const auto cuts = RecordsOf(f, BLK_BODY, 0, c.opcode);
    ASSERT_EQ(cuts.size(), 1u) << "scale " << c.scale;
    EXPECT_EQ(cuts[0].a, c.value);
  }
}

TEST(OutputPipelinePaths, RelativeCutsAlongACurveCloseExactly) {
  // Flattened points fall between router units; the steps are measured from
  // where the router is, so they add up to the end point exactly.
  JobFixture job;
  const ObjectHandle g = job.AddGroup(MakeParams(0.1, 0.1));
  Outline o;
  o.start = {0, 0};
  o.segments.push_back({true, {333.3, 777.7}, {999.9, 555.5}, {1000, 0}});
  o.segments.push_back({true, {666.6, -444.4}, {111.1, -333.3}, {0, 0}});
  o.closed = true;
  job.AddPath(PT_ENGRAVE, o, g);
  job.LayOut();
  const DecodedRouterFile f = job.WriteAndDecode();
  const auto moves = RecordsOf(f, BLK_BODY, 0, REC_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  int64_t x = moves[0].a, y = moves[0].b;
  size_t steps = 0;
  for (const DecodedRecord& r : RecordsOf(f, BLK_BODY, 0, REC_CUT_BY)) {
    x += r.a;
    y += r.b;
    ++steps;
  }
  EXPECT_GT(steps, 10u);
  EXPECT_EQ(x, moves[0].a);
  EXPECT_EQ(y, moves[0].b);
}

TEST(OutputPipelinePaths, FurtherOutlinesOfARecordAreReachedByTravel) {
  JobFixture job;
  const ObjectHandle g = job.AddGroup(MakeParams(0.1, 0.1));
  job.AddPath(PT_CLEAN_LINE,
              {PolyOutline({{0, 0}, {300, 0}}, false), PolyOutline({{0, 500}, {300, 500}}, false)}, g);
  job.LayOut();
  const DecodedRouterFile f = job.WriteAndDecode();
  const auto moves = RecordsOf(f, BLK_BODY, 0, REC_MOVE);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(std::make_pair(moves[1].a, moves[1].b), std::make_pair(0, 50000));
  EXPECT_EQ(RecordsOf(f, BLK_BODY, 0, REC_CUT_BY).size(), 2u);
}

TEST(OutputPipelineTools, ToolAndSpeedsOnlyWhenTheyChange) {
  JobFixture job;
  const ObjectHandle a = job.AddGroup(MakeParams(0.1, 0.1, "1/4 straight", 0.25, 300, 100));
  const ObjectHandle b = job.AddGroup(MakeParams(0.1, 0.1, "1/8 vee", 0.125, 300, 50));
  job.AddPath(PT_ENGRAVE, Rectangle(0, 0, 1000, 1000), a);
  job.AddPath(PT_ENGRAVE, Rectangle(2000, 0, 3000, 1000), a);
  job.AddPath(PT_ENGRAVE, Rectangle(4000, 0, 5000, 1000), b);
  job.LayOut();
  const DecodedRouterFile f = job.WriteAndDecode();
  std::vector<std::string> texts;
  for (const DecodedRecord& r : RecordsOf(f, BLK_BODY, 0, REC_TEXT)) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1/4 straight", "1/8 vee"}));
  const auto feeds = RecordsOf(f, BLK_BODY, 0, REC_FEED);
  ASSERT_EQ(feeds.size(), 1u);  // 300 of 600 for all three
  EXPECT_EQ(feeds[0].a, 50);
  std::vector<int32_t> plunges;
  for (const DecodedRecord& r : RecordsOf(f, BLK_BODY, 0, REC_PLUNGE)) plunges.push_back(r.a);
  EXPECT_EQ(plunges, (std::vector<int32_t>{50, 25}));
}

TEST(OutputPipelineTools, SpeedPercentOfTheRouterMaximum) {
  EXPECT_EQ(SpeedPercent(300, 600, false), 50);
  EXPECT_EQ(SpeedPercent(599, 600, false), 99);  // truncated
  EXPECT_EQ(SpeedPercent(900, 600, false), 100);
  EXPECT_EQ(SpeedPercent(10, 600, true), 100);
  EXPECT_EQ(SpeedPercent(300, 0, false), 100);  // a router without a maximum
  EXPECT_EQ(SpeedPercent(-5, 600, false), 0);
}

TEST(OutputPipelineTools, PlotAtMaximumSpeedWritesOneHundredPercent) {
  SquareJob job;
  RoutingParams& p = job.S().doc.routing;
  p.SetFlag(LayoutFlags::kPen, 1);
  p.SetOption(JobOutputBits::kPlotAtMaxSpeed, 1);
  const DecodedRouterFile f = job.WriteAndDecode();
  EXPECT_EQ(f.blocks[0].records[1].a, 0);  // plot mode
  const auto feeds = AllRecords(f, REC_FEED), plunges = AllRecords(f, REC_PLUNGE);
  ASSERT_FALSE(feeds.empty());
  ASSERT_FALSE(plunges.empty());
  for (const auto* list : {&feeds, &plunges})
    for (const DecodedRecord& r : *list) EXPECT_EQ(r.a, 100);
}

TEST(OutputPipelineTools, DrillPlungesAtTheCentreOfItsShape) {
  JobFixture job;
  const ObjectHandle shape = job.AddShape(Rectangle(0, 0, 200, 100));
  ToolpathParams params = MakeParams(0.2, 0.1);
  params.SetDwellTime(0.5);
  const ObjectHandle g = job.AddGroup(params);
  job.AddPath(PT_DRILL, Rectangle(90, 40, 110, 60), g, shape);
  job.LayOut();
  const DecodedRouterFile f = job.WriteAndDecode();
  std::vector<uint8_t> ops;
  for (const DecodedRecord& r : f.blocks[1].records) ops.push_back(r.opcode);
  EXPECT_EQ(ops, (std::vector<uint8_t>{REC_TEXT, REC_PLUNGE, REC_MOVE, REC_DEPTH, REC_DWELL, REC_DRILL,
                                       REC_DEPTH, REC_DWELL, REC_DRILL}));
  EXPECT_EQ(std::make_pair(f.blocks[1].records[2].a, f.blocks[1].records[2].b), std::make_pair(10000, 5000));
  EXPECT_EQ(f.blocks[1].records[4].a, 500);
}

// A job of 1 x 5 inches on a bed 2 inches high: three row bands.
struct PanelJob : JobFixture {
  PanelJob() : JobFixture("Small=1,0.001,20.0,2.0,66,5,600.0,200.0\n") {
    const ObjectHandle g = AddGroup(MakeParams(0.1, 0.1));
    AddPath(PT_ENGRAVE, Rectangle(0, 0, 1000, 5000), g);
    RoutingParams& p = S().doc.routing;
    p.SetFlag(LayoutFlags::kDoOverlap, 1);
    p.overlap = 0.1;
    LayOut();
  }
};

TEST(OutputPipelinePanels, PanelsEndWithAPullTextExceptTheLast) {
  PanelJob job;
  const RoutingParams& p = job.S().doc.routing;
  ASSERT_EQ(p.horizontalPanels, 3);
  const DecodedRouterFile f = job.WriteAndDecode();
  EXPECT_EQ(Blocks(f), (std::vector<std::pair<int, int>>{{BLK_START, 0},
                                                         {BLK_PANEL, 1},
                                                         {BLK_PANEL_END, 1},
                                                         {BLK_PANEL, 2},
                                                         {BLK_PANEL_END, 2},
                                                         {BLK_PANEL, 3},
                                                         {BLK_PANEL_END, 3},
                                                         {BLK_FINISH, 0},
                                                         {BLK_LAST, 0}}));
  // The next band starts the overlap below this one's end: the material is
  // pulled by that much less than the band height.
  EXPECT_EQ(RecordsOf(f, BLK_PANEL, 1, REC_TEXT).back().text, "End  1 of  3,   Pull by 1.900  ");
  EXPECT_EQ(RecordsOf(f, BLK_PANEL, 2, REC_TEXT).back().text, "End  2 of  3,   Pull by 1.900  ");
  for (const DecodedRecord& r : RecordsOf(f, BLK_PANEL, 3, REC_TEXT))
    EXPECT_EQ(r.text.find("Pull by"), std::string::npos);
  EXPECT_EQ(job.S().doc.routing.Flag(LayoutFlags::kPaneling), 1u);
}

TEST(OutputPipelinePanels, CutsStopAtTheCutlineAndRunTheMarginOutside) {
  PanelJob job;
  const RoutingParams& p = job.S().doc.routing;
  const double cutline = 100.0 * p.rowBands[0].end;
  const DecodedRouterFile f = job.WriteAndDecode();
  const auto cuts = RecordsOf(f, BLK_PANEL, 1, REC_CUT);
  ASSERT_FALSE(cuts.empty());
  int32_t top = INT32_MIN, bottom = INT32_MAX;
  for (const DecodedRecord& r : cuts) {
    top = std::max(top, r.b);
    bottom = std::min(bottom, r.b);
  }
  EXPECT_EQ(top, static_cast<int32_t>(cutline));
  EXPECT_EQ(bottom, 0);
  EXPECT_TRUE(RecordsOf(f, BLK_PANEL, 1, REC_CUT_BY).empty());  // panels cut absolutely
}

// A 4 x 2 inch plaque with one hole in its middle, its male cut 0.125 inch
// outside the board and the hole drilled, stepped out 2 x 2 with gaps of
// 0.1 inch, saved and opened again: every copy is cut and drilled once, at
// its place, as before saving.
TEST(OutputPipelineReopened, StepAndRepeatCopiesAreAllCutAfterSaveAndReopen) {
  JobFixture job;
  const ObjectHandle board = job.AddShape(Rectangle(0, 0, 4000, 2000));
  const ObjectHandle hole = job.AddShape(Rectangle(1875, 875, 2125, 1125));
  const ObjectHandle cut = job.AddGroup(MakeParams(0.25, 0.25));
  job.AddPath(PT_MALE_BASIC, Rectangle(-125, -125, 4125, 2125), cut, board);
  const ObjectHandle drill = job.AddGroup(MakeParams(0.25, 0.25));
  job.AddPath(PT_DRILL, PolyOutline({{1875, 1000}, {2125, 1000}}, false), drill, hole);
  job.S().doc.header.SetBox(0, 0, 4000, 2000);  // the design's box, as it was read
  job.LayOut();
  ObjectLists& lists = job.S().doc.lists;
  for (uint32_t i = 0; i < lists.design.count; ++i)
    RecordRef(job.Heap().Data(lists.At(kDesignList, i))).Set(OF_SELECTED);
  for (uint32_t i = 0; i < lists.path.count; ++i)
    RecordRef(job.Heap().Data(lists.At(kPathList, i))).Set(OF_SELECTED);
  RepeatSettings grid;
  grid.xRepeats = grid.yRepeats = 2;
  ASSERT_TRUE(RepeatSelection(job.S().doc, job.S().shell, job.S().services, grid));

  const std::string path = job.dir / "PLAQUE.RJF";
  ASSERT_TRUE(WriteJob(job.S().doc, job.S().services, job.S().settings, path));
  ASSERT_TRUE(ReadDocument(job.S(), path));
  RoutingParams& p = job.S().doc.routing;
  p.SetFlag(LayoutFlags::kStart, kBottomLeft);
  p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
  p.SetFlag(LayoutFlags::kDoBorder, 0);
  RecomputeLayout(job.S().doc);  // as the Job Output dialog does: the extents stay as read

  // The copies step by the cut's size plus the gap: 4.35 and 2.35 inches.
  const std::vector<testing::CutRegion> regions = testing::TraceCuts(job.WriteAndDecode());
  ASSERT_EQ(regions.size(), 1u);
  const testing::CutRegion& r = regions[0];
  EXPECT_EQ(r.cuts, 16u);  // four sides of four cuts
  EXPECT_EQ((std::vector<int32_t>{r.xmin, r.ymin, r.xmax, r.ymax}),
            (std::vector<int32_t>{0, 0, 860000, 460000}));
  EXPECT_EQ(r.drills, (std::vector<testing::RouterPoint>{
                          {212500, 112500}, {212500, 347500}, {647500, 112500}, {647500, 347500}}));
}

TEST(OutputPipelineProgress, StatusShowsEachPathAndIsClearedAtTheEnd) {
  SquareJob job;
  job.WriteAndDecode();
  ASSERT_FALSE(job.services.statusHistory.empty());
  EXPECT_EQ(job.services.statusHistory.back(), "Object: 1 of 1");
  EXPECT_TRUE(job.services.status.empty());
}

}  // namespace
}  // namespace orv
