#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/job_file.h"
#include "output/router_file_decode.h"
#include "support/job_fixture.h"
#include "support/run_cli.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::RunCliWith;

// A saved job with one engraved square, and the configuration beside it.
struct SavedJob : testing::JobFixture {
  explicit SavedJob(double perPass = 0.1) {
    const ObjectHandle shape = AddShape(testing::Rectangle(0, 0, 1000, 1000));
    ToolpathParams params = testing::MakeParams(0.25, perPass);
    params.SetKind(tp::KIND_ENGRAVE);
    const ObjectHandle g = AddGroup(params);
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

// Jobs saved before Generate asked about it can hold a run with a depth and
// no depth per pass: it is named, and nothing is cut (the pen plot of one
// pass needs no depth per pass).
TEST(CliOutput, ARunWithADepthAndNoDepthPerPassIsNotSent) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--plot", "--all-passes"}}) {
    SavedJob saved(0.0);
    const auto run = RunCliWith(saved.Args(args));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "orvane: [2051] The engraving with 1/4 straight has a depth of 0.250 but no depth per pass.\n"
              "Open one of its paths and give a depth per pass.\n");
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(saved.dir / "queue"));
  }
  SavedJob saved(0.0);
  EXPECT_EQ(RunCliWith(saved.Args({"--plot"})).code, 0);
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

}  // namespace
}  // namespace orv
