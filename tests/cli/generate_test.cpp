// orvane-cli generate: the three contour kinds on the example sign, the
// dialog's replacements with their notes, runs on a job of our own, and the
// refusals that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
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

namespace fs = std::filesystem;

const std::string kPlt = ORVANE_SOURCE_DIR "/examples/sign.plt";
const std::string kSvg = ORVANE_SOURCE_DIR "/examples/sign.svg";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

orv::testing::CliRun Generate(const std::string& file, const std::string& out,
                              std::vector<std::string> args) {
  std::vector<std::string> all = {"--config", kConfig, "generate", file, "-o", out};
  all.insert(all.end(), args.begin(), args.end());
  return orv::testing::RunCliWith(all);
}

// The groups of a saved job, as the program reads it back.
std::vector<ToolpathParams> GroupsOf(const std::string& job) {
  orv::testing::RecordingServices services;
  Session s(services, ConfigPathsFor(kConfig));
  EXPECT_TRUE(ResetObjectLists(s.doc.lists));
  EXPECT_EQ(ReadJob(s.doc, s.shell.menu, s.services, s.settings, job, ChooseJobRouter(s)), kJobReadOk);
  std::vector<ToolpathParams> out;
  for (uint32_t i = 0; i < s.doc.lists.group.count; ++i)
    out.push_back(ToolpathParams::FromBytes(s.doc.lists.heap.Bytes(s.doc.lists.At(kGroupList, i))));
  return out;
}

TEST(CliGenerate, MakesEachContourKindOnTheExampleSignAndSavesTheJob) {
  const struct {
    const std::string& file;
    std::vector<std::string> args;
    std::string made;
    int kind;
    std::string err = "";
  } cases[] = {
      {kPlt, {"--kind", "engrave", "--tool", "1/4 straight"}, "paths made: 10 (type 1: 10)\n", 101},
      // The four mounting holes are narrower than the tool: the cut closes them.
      {kPlt,
       {"--kind", "male", "--tool", "1/4 straight"},
       "paths made: 6 (type 2: 6)\n",
       102,
       "orvane: [2046] 4 of 10 selected shapes made no path: 0 open, 4 too small for the tool\n"},
      {kSvg, {"--kind", "female", "--tool", "1/8 STRAIGHT", "--select", "1,3-4"}, "(type 3: ", 103},
      {kPlt,
       {"--kind", "female", "--tool", "1/4 straight", "--finish-cut", "--finish-tool", "0.0625",
        "--finish-amount", "0.01"},
       "type 11: ",
       103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    orv::testing::TempDir tmp;
    const std::string out = tmp / "SIGN.RJF";
    const orv::testing::CliRun r = Generate(c.file, out, c.args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find(c.made), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("job written to " + out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
    const std::vector<ToolpathParams> groups = GroupsOf(out);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Kind(), c.kind);
  }
}

TEST(CliGenerate, TypedValuesTheDialogWouldReplaceAreRefused) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--depth", "6"}, "--depth 6 is out of range; the dialog would use 5.000"},
      {{"--depth", "-0.5"}, "--depth -0.5 is out of range; the dialog would use 5.000"},
      {{"--depth", "0.5", "--feed", "1000"}, "--feed 1000 is out of range; the dialog would use 600"},
      {{"--depth", "0.25", "--per-pass", "0.5"},
       "--per-pass 0.5 is out of range; the dialog would use 0.250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    orv::testing::TempDir tmp;
    std::vector<std::string> args = {"--kind", "male", "--tool", "1/4 straight"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const orv::testing::CliRun r = Generate(kPlt, tmp / "SIGN.RJF", args);
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_EQ(r.err, "orvane: " + c.message + " (--accept-replacements takes it)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(tmp / "SIGN.RJF"));
  }
}

TEST(CliGenerate, AcceptReplacementsTakesThemWithANoteForEach) {
  orv::testing::TempDir tmp;
  const std::string out = tmp / "SIGN.RJF";
  const orv::testing::CliRun r = Generate(kPlt, out,
                                          {"--kind", "male", "--tool", "1/4 straight", "--depth", "6",
                                           "--per-pass", "0.5", "--feed", "1000", "--accept-replacements"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err,
            "orvane: note: --depth 6 is out of range; 5.000 is used\n"
            "orvane: note: --feed 1000 is out of range; 600 is used\n"
            "orvane: [2046] 4 of 10 selected shapes made no path: 0 open, 4 too small for the tool\n");
  const std::vector<ToolpathParams> groups = GroupsOf(out);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].TotalDepth(), 5);
  EXPECT_EQ(groups[0].DepthPerPass(), 0.5);
  EXPECT_EQ(groups[0].BasicTravelSpeed(), 600);
  // A depth per pass beyond the total depth is brought down to it.
  const orv::testing::CliRun capped = Generate(kPlt, out,
                                               {"--kind", "engrave", "--tool", "1/4 straight", "--depth",
                                                "0.25", "--per-pass", "0.5", "--accept-replacements"});
  ASSERT_EQ(capped.code, kExitOk) << capped.err;
  EXPECT_EQ(capped.err, "orvane: note: --per-pass 0.5 is out of range; 0.250 is used\n");
}

// A configuration like the example's, with other parameter defaults.
std::string ConfigWith(const orv::testing::TempDir& tmp, const std::string& sections) {
  const std::string dir = tmp / "config";
  fs::create_directories(dir);
  fs::copy_file(kConfig + "/zeb.ini", dir + "/zeb.ini");
  std::ofstream(dir + "/Orvane.ini") << "[Tools]\nNoOfTools=2\n1=1/16 straight,0.0625\n2=1/4 straight,0.25\n"
                                     << sections;
  return dir;
}

TEST(CliGenerate, TheDepthsTypedAreCheckedAgainstEachOtherNotAgainstTheSavedOnes) {
  orv::testing::TempDir tmp;
  const std::string config = ConfigWith(tmp, "[EngraveInfo]\nTotalDepth=1\nDepthPerPass=0.5\n");
  const std::string out = tmp / "SIGN.RJF";
  const orv::testing::CliRun r =
      orv::testing::RunCliWith({"--config", config, "generate", kPlt, "-o", out, "--kind", "engrave",
                                "--tool", "0.25", "--depth", "0.25", "--per-pass", "0.125"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<ToolpathParams> groups = GroupsOf(out);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].TotalDepth(), 0.25);
  EXPECT_EQ(groups[0].DepthPerPass(), 0.125);  // two passes, as asked

  // The saved depth per pass, not typed, is still brought down to the new depth.
  const orv::testing::CliRun saved =
      orv::testing::RunCliWith({"--config", config, "generate", kPlt, "-o", out, "--kind", "engrave",
                                "--tool", "0.25", "--depth", "0.25"});
  ASSERT_EQ(saved.code, kExitOk) << saved.err;
  EXPECT_EQ(saved.err, "orvane: note: --per-pass 0.500 is out of range; 0.250 is used\n");
  EXPECT_EQ(GroupsOf(out)[0].DepthPerPass(), 0.25);
}

TEST(CliGenerate, ADepthWithoutDepthPerPassIsRefusedUnlessOnePassIsAsked) {
  orv::testing::TempDir tmp;
  const std::string config = ConfigWith(tmp, "[MaleInfo]\nTotalDepth=0.75\n");
  const std::string out = tmp / "SIGN.RJF";
  const std::vector<std::string> args = {"--config", config,   "generate", kPlt,     "-o",
                                         out,        "--kind", "male",     "--tool", "1/16 straight"};
  const orv::testing::CliRun r = orv::testing::RunCliWith(args);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err,
            "orvane: [2050] The male cut with 1/16 straight has no depth per pass.\n"
            "Cut its whole depth (0.750) in a single pass?\n"
            "orvane: give --per-pass, or --one-pass to cut the whole depth in one pass\n");
  EXPECT_FALSE(fs::exists(out));

  std::vector<std::string> onePass = args;
  onePass.push_back("--one-pass");
  const orv::testing::CliRun yes = orv::testing::RunCliWith(onePass);
  ASSERT_EQ(yes.code, kExitOk) << yes.err;
  EXPECT_EQ(yes.err, "orvane: note: no depth per pass; the whole depth is cut in one pass (--one-pass)\n");
  const std::vector<ToolpathParams> groups = GroupsOf(out);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].TotalDepth(), 0.75);
  EXPECT_EQ(groups[0].DepthPerPass(), 0.75);

  // A typed depth per pass of 0 is the same question.
  std::vector<std::string> zero = args;
  zero.insert(zero.end(), {"--per-pass", "0"});
  EXPECT_EQ(orv::testing::RunCliWith(zero).code, kExitFailed);
}

TEST(CliGenerate, RunsOnItsOwnOutputToAddPathsOfAnotherKind) {
  orv::testing::TempDir tmp;
  const std::string first = tmp / "A.RJF", second = tmp / "B.RJF";
  ASSERT_EQ(Generate(kPlt, first, {"--kind", "engrave", "--tool", "1/4 straight"}).code, kExitOk);
  const orv::testing::CliRun r =
      Generate(first, second, {"--kind", "male", "--tool", "0.125", "--select", "2", "--climb", "--lead"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::vector<ToolpathParams> groups = GroupsOf(second);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Kind(), 101);
  EXPECT_EQ(groups[1].Kind(), 102);
  EXPECT_TRUE(groups[1].ReverseCut());
  EXPECT_TRUE(groups[1].LeadInOut());
  EXPECT_EQ(groups[1].BasicTool().description, "1/8 straight");

  // The saved job is summarised as a job; an engraving names no finish tool.
  const orv::testing::CliRun info = orv::testing::RunCliWith({"--config", kConfig, "info", second, "--json"});
  ASSERT_EQ(info.code, kExitOk) << info.err;
  EXPECT_NE(info.out.find("\"file\":\"job\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"kind\":101,\"basic_tool\":{\"description\":\"1/4 straight\",\"size\":0.25},"
                          "\"finish_tool\":null"),
            std::string::npos)
      << info.out;
}

TEST(CliGenerate, RefusalsSayWhyAndWriteNothing) {
  orv::testing::TempDir tmp;
  std::ofstream(tmp / "tiny.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1in\" height=\"1in\" "
         "viewBox=\"0 0 1000 1000\"><rect x=\"100\" y=\"100\" width=\"50\" height=\"50\"/></svg>";
  const struct {
    std::string file;
    std::vector<std::string> args;
    int code;
    std::string message;
    std::string out = "OUT.RJF";
  } cases[] = {
      {kPlt, {"--kind", "male"}, kExitFailed, "no tool is chosen"},
      {kPlt, {"--kind", "male", "--tool", "0.3"}, kExitFailed, "--tool 0.3: no such tool in the tool table"},
      {kPlt, {"--kind", "male", "--tool", "1/4 straight", "--finish-cut"}, kExitFailed, "give --finish-tool"},
      {kPlt,
       {"--kind", "engrave", "--tool", "1/4 straight", "--gap", "0.01"},
       kExitUsage,
       "--gap does not apply to engrave"},
      {kPlt,
       {"--kind", "engrave", "--tool", "1/4 straight", "--vertical"},
       kExitUsage,
       "--vertical does not apply to engrave"},
      {kPlt,
       {"--kind", "male", "--tool", "1/4 straight", "--select", "0"},
       kExitUsage,
       "--select 0: give all, or positions from 1 to 10"},
      {kPlt, {"--kind", "male", "--tool", "1/4 straight", "--select", "3-2,x"}, kExitUsage, "--select 3-2,x"},
      {kPlt,
       {"--kind", "male", "--tool", "1/4 straight", "--depth", "1e-1"},
       kExitUsage,
       "--depth \"1e-1\" is not a number"},
      {kPlt, {"--kind", "plasma", "--tool", "1/4 straight"}, kExitUsage, "--kind"},
      {tmp / "tiny.svg",
       {"--kind", "female", "--tool", "1/4 straight"},
       kExitFailed,
       "[2046] 1 of 1 selected shapes made no path: 0 open, 1 too small for the tool"},
      {kPlt, {"--kind", "male", "--tool", "1/4 straight"}, kExitFailed, "[842]", "SIGN.JOB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const orv::testing::CliRun r = Generate(c.file, tmp / c.out, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
    EXPECT_FALSE(fs::exists(tmp / "OUT.RJF"));
    EXPECT_FALSE(fs::exists(tmp / "SIGN.JOB"));
  }
}

// An engraving of 33 000 shapes needs 33 000 more records, which no job
// can hold beside the shapes: none is made, the run says why and fails, and
// no job is written. `info` shows how close a design or job comes.
TEST(CliGenerate, ARunBeyondTheRecordsAJobHoldsMakesNothingAndWritesNoJob) {
  orv::testing::TempDir tmp;
  {
    std::ofstream svg(tmp / "many.svg");
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200in\" height=\"200in\" "
           "viewBox=\"0 0 20000 20000\">";
    for (int i = 0; i < 33000; ++i)
      svg << "<rect x=\"" << i % 200 * 100 << "\" y=\"" << i / 200 * 100 << "\" width=\"50\" height=\"50\"/>";
    svg << "</svg>";
  }
  const orv::testing::CliRun info = orv::testing::RunCliWith({"--config", kConfig, "info", tmp / "many.svg"});
  ASSERT_EQ(info.code, kExitOk) << info.err;
  EXPECT_NE(info.out.find("records: 33003 of 65535\n"), std::string::npos) << info.out;

  const orv::testing::CliRun r =
      Generate(tmp / "many.svg", tmp / "MANY.RJF", {"--kind", "engrave", "--tool", "1/4 straight"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err,
            "orvane: [2061] This run needs more than the 65 535 records a job can hold, and was not made.\n"
            "Generate fewer shapes per job.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(tmp / "MANY.RJF"));

  // A hundred of them fit: the paths, their group and its member list count.
  ASSERT_EQ(Generate(tmp / "many.svg", tmp / "SOME.RJF",
                     {"--kind", "engrave", "--tool", "1/4 straight", "--select", "1-100"})
                .code,
            kExitOk);
  const orv::testing::CliRun job =
      orv::testing::RunCliWith({"--config", kConfig, "info", "--json", tmp / "SOME.RJF"});
  ASSERT_EQ(job.code, kExitOk) << job.err;
  EXPECT_NE(job.out.find("\"records\":{\"used\":33105,\"limit\":65535}"), std::string::npos) << job.out;
}

TEST(CliGenerate, SaysHowManySelectedShapesMadeNoPathAndWhy) {
  orv::testing::TempDir tmp;
  // A closed rectangle, an open corner, a rectangle that ends 0.003 in short
  // of its start, and a square narrower than the 1/4 in tool.
  std::ofstream(tmp / "four.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10in\" height=\"4in\" viewBox=\"0 0 10000 4000\">"
         "<rect x=\"1000\" y=\"1000\" width=\"2000\" height=\"1000\"/>"
         "<path d=\"M 4000 1000 L 5000 1000 L 5000 2000\" fill=\"none\" stroke=\"black\"/>"
         "<path d=\"M 6000 1000 L 7000 1000 L 7000 2000 L 6000 2000 L 6000 1003\" fill=\"none\" "
         "stroke=\"black\"/>"
         "<rect x=\"8000\" y=\"1000\" width=\"100\" height=\"100\"/></svg>";
  // The reading says first that the two stroked lines came in as lines.
  const std::string lines =
      "orvane: SVG: 2 stroked element(s) imported as centre lines (use --strokes outline to cut their "
      "outlines)\n";
  const struct {
    std::vector<std::string> args;
    std::string made;
    std::string err;
  } cases[] = {
      {{"--kind", "male", "--select", "1-3"},
       "paths made: 1 (type 2: 1)\n",
       lines + "orvane: [2046] 2 of 3 selected shapes made no path: 2 open, 0 too small for the tool\n"},
      {{"--kind", "female"},
       "paths made: 1 (type 3: 1)\n",
       lines + "orvane: [2046] 3 of 4 selected shapes made no path: 2 open, 1 too small for the tool\n"},
      {{"--kind", "cleanout"},
       "paths made: 2 (type 19: 1, type 20: 1)\n",
       lines + "orvane: [2046] 3 of 4 selected shapes made no path: 2 open, 1 too small for the tool\n"},
      {{"--kind", "engrave"}, "paths made: 4 (type 1: 4)\n", lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tool", "1/4 straight"});
    const orv::testing::CliRun r = Generate(tmp / "four.svg", tmp / "FOUR.RJF", args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find(c.made), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliGenerate, AToolIsChosenByTheSizeTheListShowsAndTwoOfOneSizeAreAmbiguous) {
  orv::testing::TempDir tmp;
  const std::string out = tmp / "SIGN.RJF";
  // The 1/16 in bit is 1.5875 mm: the list shows it to three decimals.
  for (const char* size : {"1.588", "1.587", "1.5875"}) {
    SCOPED_TRACE(size);
    const orv::testing::CliRun r = orv::testing::RunCliWith(
        {"--config", kConfig, "--metric", "generate", kPlt, "-o", out, "--kind", "engrave", "--tool", size});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::vector<ToolpathParams> groups = GroupsOf(out);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].BasicTool().description, "1/16 straight");
  }
  // "1/4 straight" and "60 deg V-bit" are both 1/4 in.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } ambiguous[] = {
      {{"--tool", "0.25"},
       "--tool 0.25: ambiguous, it names \"0.250: 1/4 straight\" and \"0.250: 60 deg V-bit\""},
      {{"--metric", "--tool", "6.35"},
       "--tool 6.35: ambiguous, it names \"6.350: 1/4 straight\" and \"6.350: 60 deg V-bit\""},
      {{"--tool", "1/8 straight", "--finish-cut", "--finish-tool", "0.250"},
       "--finish-tool 0.250: ambiguous"},
  };
  for (const auto& c : ambiguous) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"--config", kConfig};
    const bool metric = c.args.front() == "--metric";
    if (metric) args.push_back("--metric");
    args.insert(args.end(), {"generate", kPlt, "-o", tmp / "AMB.RJF", "--kind", "male"});
    args.insert(args.end(), c.args.begin() + (metric ? 1 : 0), c.args.end());
    const orv::testing::CliRun r = orv::testing::RunCliWith(args);
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "AMB.RJF"));
  }
}

}  // namespace
}  // namespace orv::cli
