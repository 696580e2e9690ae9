#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/guarded_io.h"
#include "cli_app.h"
#include "files/router_file.h"
#include "support/recording_services.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

orv::testing::CliRun Decode(const std::string& file) { return orv::testing::RunCliWith({"decode", file}); }

// A small job: start block, body, last block.
void WriteJob(const std::string& path) {
  orv::testing::RecordingServices services;
  File file = File::Open(path, FileMode::kCreate);
  RouterFileWriter w(services, file);
  RouterFileHeader h;
  h.jobName = "SIGN.RJF";
  h.routers = {0};
  h.flags = kRouterHeaderAutoSpool;
  w.WriteHeader(h);
  w.BeginBlock(BLK_START, 0);
  w.Control(0);
  w.Mode(1);
  w.Setup(kSetupValue);
  w.Text("Job Start. Load Material");
  w.Control(4);
  w.FlushBlock(false);
  w.BeginBlock(BLK_BODY, 0);
  w.Depth(8333);
  w.Feed(50);
  w.Plunge(25);
  w.Move(100000, -50000);
  w.CutBy(100, -20);
  w.Cut(250000, 0);
  w.Dwell(500);
  w.Drill();
  w.FlushBlock(false);
  w.BeginBlock(BLK_LAST, 0);
  w.End();
  w.FlushBlock(false);
}

const char* const kListing =
    "header name=\"SIGN.RJF\" routers=0 flags=0x0008 size=550\n"
    "block 64 0 len=37\n"
    "  control 0\n"
    "  mode 1\n"
    "  setup 25000\n"
    "  text \"Job Start. Load Material\"\n"
    "  control 4\n"
    "block 0 0 len=36\n"
    "  depth 8333\n"
    "  feed 50\n"
    "  plunge 25\n"
    "  move 100000 -50000\n"
    "  cutby 100 -20\n"
    "  cut 250000 0\n"
    "  dwell 500\n"
    "  drill\n"
    "block 2 0 len=1\n"
    "  end\n";

TEST(CliDecode, ListsEveryBlockAndRecord) {
  orv::testing::TempDir dir;
  const std::string path = dir / "job.zeb";
  WriteJob(path);
  const orv::testing::CliRun r = Decode(path);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, kListing);
  EXPECT_TRUE(r.err.empty());
}

TEST(CliDecode, AMalformedFileListsWhatWasReadableAndNamesTheOffset) {
  orv::testing::TempDir dir;
  const std::string path = dir / "job.zeb";
  WriteJob(path);
  std::filesystem::resize_file(path, 550 + 6 + 37 + 6 + 9);  // cut inside the body block
  const orv::testing::CliRun r = Decode(path);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.out, std::string(kListing).substr(0, std::string(kListing).find("  feed")) +
                       "  feed 50\n  plunge 25\n");
  EXPECT_EQ(r.err, "orvane: " + path + ": not a valid router file at byte 608: file ends inside a block\n");
}

TEST(CliDecode, AMissingFileCannotBeOpened) {
  const orv::testing::CliRun r = Decode("/nonexistent.zeb");
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err, "orvane: [806] Can not open file /nonexistent.zeb\n");
}

}  // namespace
}  // namespace orv::cli
