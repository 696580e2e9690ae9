// orvane-cli generate for the pocket kinds: cleanout of the example sign
// with its hatch options, and drilling a drawing of small holes and one
// plate too big for the drill.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/document_open.h"
#include "app/session.h"
#include "base/config_dir.h"
#include "cli_app.h"
#include "files/job_file.h"
#include "support/recording_services.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

const std::string kPlt = ORVANE_SOURCE_DIR "/examples/sign.plt";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

orv::testing::CliRun Generate(const std::string& file, const std::string& out,
                              std::vector<std::string> args) {
  std::vector<std::string> all = {"--config", kConfig, "generate", file, "-o", out};
  all.insert(all.end(), args.begin(), args.end());
  return orv::testing::RunCliWith(all);
}

// The groups and the live paths' types of a saved job.
struct SavedJob {
  std::vector<ToolpathParams> groups;
  std::vector<int> pathTypes;
};
SavedJob Read(const std::string& job) {
  orv::testing::RecordingServices services;
  Session s(services, ConfigPathsFor(kConfig));
  EXPECT_TRUE(ResetObjectLists(s.doc.lists));
  EXPECT_EQ(ReadJob(s.doc, s.shell.menu, s.services, s.settings, job, ChooseJobRouter(s)), kJobReadOk);
  SavedJob out;
  for (uint32_t i = 0; i < s.doc.lists.group.count; ++i)
    out.groups.push_back(ToolpathParams::FromBytes(s.doc.lists.heap.Bytes(s.doc.lists.At(kGroupList, i))));
  for (uint32_t i = 0; i < s.doc.lists.path.count; ++i)
    out.pathTypes.push_back(s.doc.lists.heap.Data(s.doc.lists.At(kPathList, i))[0]);
  return out;
}

TEST(CliCleanoutDrill, CleanoutOfTheSignMakesHatchThenOutlinesWithTheHatchOptions) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int16_t direction;
    bool diagonals;
    int16_t overlap, safety;
  } cases[] = {
      {"horizontal",
       {"--kind", "cleanout", "--tool", "1/8 straight", "--overlap", "20", "--safety", "5"},
       1149,
       false,
       20,
       5},
      {"vertical, diagonals",
       {"--kind", "cleanout", "--tool", "0.125", "--vertical", "--diagonals"},
       1150,
       true,
       10,
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orv::testing::TempDir tmp;
    const std::string out = tmp / "SIGN.RJF";
    const orv::testing::CliRun r = Generate(kPlt, out, c.args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("type 19: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("type 20: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");  // no progress texts when standard error is not a terminal

    const SavedJob job = Read(out);
    ASSERT_EQ(job.groups.size(), 1u);
    EXPECT_EQ(job.groups[0].Kind(), 104);
    EXPECT_EQ(job.groups[0].Direction(), c.direction);
    EXPECT_EQ(job.groups[0].UseDiagonals(), c.diagonals);
    EXPECT_EQ(job.groups[0].Overlap(), c.overlap);
    EXPECT_EQ(job.groups[0].SafetyDistance(), c.safety);
    // Shapes keep type 0 in the design list; the path list holds the hatch
    // paths first and the finishing contours after them.
    const auto firstFinish = std::find(job.pathTypes.begin(), job.pathTypes.end(), 20);
    ASSERT_NE(firstFinish, job.pathTypes.begin());
    EXPECT_TRUE(std::all_of(job.pathTypes.begin(), firstFinish, [](int t) { return t == 19; }));
    EXPECT_TRUE(std::all_of(firstFinish, job.pathTypes.end(), [](int t) { return t == 20; }));
  }
}

TEST(CliCleanoutDrill, ANegativeOverlapOrSafetyDistanceIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--overlap", "-10"}, "orvane: [2052] The overlap must be from 0 to 99 percent of the tool.\n"},
      {{"--overlap", "100"}, "orvane: [2052] The overlap must be from 0 to 99 percent of the tool.\n"},
      {{"--safety", "-10"},
       "orvane: [2053] The safety distance cannot be negative: the cleanout would cut outside the shape.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    orv::testing::TempDir tmp;
    std::vector<std::string> args = {"--kind", "cleanout", "--tool", "1/8 straight", "--select", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const orv::testing::CliRun r = Generate(kPlt, tmp / "SIGN.RJF", args);
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::ifstream(tmp / "SIGN.RJF").good());
  }
}

TEST(CliCleanoutDrill, DrillMarksTheSmallHolesAndSaysOnceThatTheRestWasTooBig) {
  orv::testing::TempDir tmp;
  const std::string svg = tmp / "holes.svg";
  std::ofstream(svg)
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4in" height="2in" viewBox="0 0 400 200">
  <circle cx="50" cy="50" r="10"/>
  <circle cx="150" cy="50" r="12"/>
  <rect x="200" y="20" width="20" height="150"/>
  <rect x="250" y="20" width="100" height="100"/>
  <rect x="250" y="150" width="60" height="40"/>
</svg>
)";
  const std::string out = tmp / "HOLES.RJF";
  const orv::testing::CliRun r = Generate(svg, out, {"--kind", "drill", "--tool", "1/4 straight"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("paths made: 6 (type 21: 3, type 23: 3)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "orvane: [844] Some shapes were bigger than the tool size\nThese were not drilled\n");
  const SavedJob job = Read(out);
  ASSERT_EQ(job.groups.size(), 1u);
  EXPECT_EQ(job.groups[0].Kind(), 105);

  // Nothing drillable at all: the message says why and nothing is written.
  const orv::testing::CliRun none = Generate(kPlt, tmp / "NONE.RJF", {"--kind", "drill", "--tool", "0.0625"});
  EXPECT_EQ(none.code, kExitFailed);
  EXPECT_NE(none.err.find("[844]"), std::string::npos) << none.err;
  EXPECT_FALSE(std::ifstream(tmp / "NONE.RJF").good());
}

}  // namespace
}  // namespace orv::cli
