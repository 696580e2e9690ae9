#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/job_file.h"
#include "model/save.h"
#include "output/router_file_decode.h"
#include "support/job_fixture.h"
#include "support/router_trace.h"
#include "support/run_cli.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::CutRegion;
using testing::RouterPoint;
using testing::RunCliWith;
using testing::TraceCuts;

// A saved job with one engraved square, and the configuration beside it.
struct SavedJob : testing::JobFixture {
  SavedJob() {
    const ObjectHandle shape = AddShape(testing::Rectangle(0, 0, 1000, 1000));
    const ObjectHandle g = AddGroup(testing::MakeParams(0.25, 0.1));
    AddPath(PT_ENGRAVE, testing::Rectangle(0, 0, 1000, 1000), g, shape);
    LayOut();
    job = dir / "SIGN.RJF";
    EXPECT_TRUE(WriteJob(S(), job));
  }
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--config", dir / "config", "output", job, "--spool", dir / "queue",
                                     "--no-spooler"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string job;
};

DecodedRouterFile Decode(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return DecodeRouterFile(bytes);
}

TEST(CliOutput, RoutsTheJobIntoTheSpoolDirectory) {
  SavedJob saved;
  const auto run = RunCliWith(saved.Args({"--xrep", "2", "--xgap", "0.5", "--message", "Oak sign"}));
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(run.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(fs::path(lines[0]).extension(), ".zeb");
  EXPECT_EQ(fs::path(lines[1]).extension(), ".prm");
  const DecodedRouterFile f = Decode(lines[0]);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.jobName, "SIGN.RJF");
  EXPECT_EQ(f.flags & kRouterHeaderPlotMode, 0);
  EXPECT_EQ(f.blocks[0].records[3].text, "Oak sign");
  size_t copies = 0;
  for (const DecodedBlock& b : f.blocks) copies += b.type == BLK_COPY;
  EXPECT_EQ(copies, 1u);
  EXPECT_TRUE(fs::exists(saved.dir / "SIGN.PRM"));
}

TEST(CliOutput, RefusesWhatTheDialogRefuses) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--xrep", "0"}, "--xrep 0 is not accepted"},
      {{"--xgap", "-0.1"}, "--xgap -0.1 is not accepted"},
      {{"--message", std::string(33, 'm')}, "is not accepted"},
      {{"--router", "Nonesuch"}, "no router named \"Nonesuch\""},
      {{"--material", "0,10"}, "--material 0,10 is not accepted"},
  };
  for (const Case& c : cases) {
    SavedJob saved;
    const auto run = RunCliWith(saved.Args(c.args));
    EXPECT_EQ(run.code, 1) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(saved.dir / "queue")) << c.args[0];
  }
}

TEST(CliOutput, PlotWithMaximumSpeed) {
  SavedJob saved;
  const auto run = RunCliWith(saved.Args({"--plot", "--max-speed"}));
  ASSERT_EQ(run.code, 0) << run.err;
  const DecodedRouterFile f = Decode(run.out.substr(0, run.out.find('\n')));
  EXPECT_NE(f.flags & kRouterHeaderPlotMode, 0);
  for (const DecodedBlock& b : f.blocks)
    for (const DecodedRecord& r : b.records)
      if (r.opcode == REC_FEED || r.opcode == REC_PLUNGE) {
        EXPECT_EQ(r.a, 100);
      }
}

TEST(CliOutput, SpoolDirectoryThatIsAFileFails) {
  SavedJob saved;
  std::ofstream(saved.dir / "queue") << "x";
  const auto run = RunCliWith(saved.Args({}));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("[828]"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}

// An 8 x 4 inch plaque with four mounting holes of 0.25 inch, drawn as a
// design file; then, as a user would, a male cut around the board with a
// quarter-inch tool (0.125 inch outside the shapes, so the paths reach
// beyond the design's box) saved as a job, and the holes drilled in the
// reopened job.
struct Plaque : testing::JobFixture {
  explicit Plaque(const std::string& router) : JobFixture(router) {
    // Panels that meet without overlapping, to keep the arithmetic plain.
    std::ofstream(dir / "config/Orvane.ini", std::ios::app)
        << "[Orvane]\ndooverlap=0\n[Tools]\nNoOfTools=1\n1=1/4 straight,0.250000\n";
    AddShape(testing::Rectangle(0, 0, 8000, 4000));
    for (const RouterPoint& c : kHoles)
      AddShape(testing::Rectangle(c.first - 125, c.second - 125, c.first + 125, c.second + 125));
    const std::string design = dir / "PLAQUE.plt";
    EXPECT_TRUE(WritePlotFile(S(), design));
    job = dir / "PLAQUE.RJF";
    for (const char* kind : {"male", "drill"}) {
      const std::string from = kind == std::string("male") ? design : job;
      const auto run = RunCliWith({"--config", dir / "config", "generate", from, "-o", job, "--kind", kind,
                                   "--select", kind == std::string("male") ? "1" : "2-5", "--tool", "0.25",
                                   "--depth", "0.25", "--per-pass", "0.25"});
      EXPECT_EQ(run.code, 0) << kind << ": " << run.err;
    }
  }
  // The router file `output` writes for the options.
  DecodedRouterFile Output(std::vector<std::string> options) {
    std::vector<std::string> args = {"--config", dir / "config", "output",      job,
                                     "--spool",  dir / "queue",  "--no-spooler"};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = RunCliWith(args);
    EXPECT_EQ(run.code, 0) << run.err;
    const DecodedRouterFile f = Decode(run.out.substr(0, run.out.find('\n')));
    EXPECT_TRUE(f.ok) << f.error;
    return f;
  }
  // The holes' centres, world units.
  static constexpr RouterPoint kHoles[] = {{1000, 1000}, {7000, 1000}, {1000, 3000}, {7000, 3000}};
  std::string job;
};

// The job starts at the low corner of the male cut: the cut spans 0 to 8.25
// by 0 to 4.25 inches, the holes lie 0.125 inch further in than on the board.
TEST(CliOutput, ReopenedJobCutsEveryPathOfThePlaqueInPanelsAndRepeats) {
  auto hole = [](size_t k, int32_t dx, int32_t dy) {
    return RouterPoint{(Plaque::kHoles[k].first + 125) * 100 + dx,
                       (Plaque::kHoles[k].second + 125) * 100 + dy};
  };
  {
    SCOPED_TRACE("two panels on a bed 3 inches high");
    Plaque plaque("Short=1,0.001,48.0,3.0,51,5,600.0,200.0\n");
    const std::vector<CutRegion> regions = TraceCuts(plaque.Output({"--no-border"}));
    ASSERT_EQ(regions.size(), 2u);
    // The lower band ends 3 inches up; the upper one is cut with the
    // material pulled by those 3 inches.
    EXPECT_EQ(regions[0].block, BLK_PANEL);
    EXPECT_GT(regions[0].cuts, 0u);
    EXPECT_EQ(std::vector<int32_t>({regions[0].xmin, regions[0].ymin, regions[0].xmax, regions[0].ymax}),
              std::vector<int32_t>({0, 0, 825000, 300000}));
    EXPECT_EQ(regions[0].drills, (std::vector<RouterPoint>{hole(0, 0, 0), hole(1, 0, 0)}));
    EXPECT_GT(regions[1].cuts, 0u);
    EXPECT_EQ(std::vector<int32_t>({regions[1].xmin, regions[1].ymin, regions[1].xmax, regions[1].ymax}),
              std::vector<int32_t>({0, 0, 825000, 125000}));
    EXPECT_EQ(regions[1].drills, (std::vector<RouterPoint>{hole(2, 0, -300000), hole(3, 0, -300000)}));
  }
  {
    SCOPED_TRACE("2 x 1 repeats with a gap of 0.1 inch");
    Plaque plaque(testing::kOneRouter);
    const std::vector<CutRegion> regions = TraceCuts(
        plaque.Output({"--no-border", "--start", "2", "--end", "2", "--xrep", "2", "--xgap", "0.1"}));
    ASSERT_EQ(regions.size(), 2u);
    for (size_t copy = 0; copy < 2; ++copy) {
      const CutRegion& r = regions[copy];
      const int32_t dx = static_cast<int32_t>(copy) * 835000;
      EXPECT_EQ(r.block, copy == 0 ? BLK_REPEAT_BODY : BLK_COPY);
      EXPECT_EQ(std::vector<int32_t>({r.xmin, r.ymin, r.xmax, r.ymax}),
                std::vector<int32_t>({dx, 0, dx + 825000, 425000}))
          << "copy " << copy + 1;
      EXPECT_EQ(r.drills,
                (std::vector<RouterPoint>{hole(0, dx, 0), hole(2, dx, 0), hole(1, dx, 0), hole(3, dx, 0)}));
    }
  }
}

}  // namespace
}  // namespace orv
