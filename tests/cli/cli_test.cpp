#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const std::string kExample = ORVANE_SOURCE_DIR "/examples/sign.plt";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

orv::testing::CliRun Cli(std::vector<std::string> args) { return orv::testing::RunCliWith(std::move(args)); }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CliInfo, SummarisesTheExampleDesignAndItsRouters) {
  const orv::testing::CliRun r = Cli({"--config", kConfig, "info", kExample});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("file: design\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("shapes: 10\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("extents: 0.500 0.500 12.500 6.500 in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("size: 12.000 x 6.000 in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("routers: 1\n  RX3-1 (current): step 0.001 in, bed 48 x 96 in"), std::string::npos) << r.out;
}

TEST(CliInfo, JsonCarriesTheSameSummaryAndTheRouters) {
  const orv::testing::CliRun r = Cli({"--config", kConfig, "info", "--json", kExample});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "{\"file\":\"design\",\"shapes\":10,\"paths\":{},\"groups\":[],"
            "\"extents_in\":[0.5,0.5,12.5,6.5],"
            "\"panels\":{\"columns\":1,\"rows\":1,\"paneling\":0,\"overlap\":true,\"overlap_in\":0.1,"
            "\"horizontal_cutlines_in\":[],\"vertical_cutlines_in\":[]},"
            "\"routers\":[{\"name\":\"RX3-1\",\"step\":0.001,\"bed_length\":48,\"bed_height\":96,"
            "\"type\":51,\"kind\":5,\"max_feed\":600,\"max_plunge\":200}],\"current_router\":0}\n");
}

TEST(CliInfo, FilesThatCannotBeReadAreReportedWithTheirPathAndExitOne) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::string notDesign = ORVANE_SOURCE_DIR "/CMakeLists.txt";
  const Case cases[] = {
      {notDesign, "orvane: [838] Not a valid PLT/JOB/RJF file\n" + notDesign + "\n"},
      {"/nonexistent.plt", "orvane: [806] Can not open file /nonexistent.plt\n"},
  };
  for (const Case& c : cases) {
    const orv::testing::CliRun r = Cli({"--config", kConfig, "info", c.file});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(CliInfo, AConfigurationWithoutRoutersEndsWith835) {
  const orv::testing::TempDir config;
  const orv::testing::CliRun r = Cli({"--config", config.Path(), "info", kExample});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err, "orvane: [835] No Routers installed, use ZIDEREZE\n");
  EXPECT_TRUE(fs::is_empty(config.Path()));  // looking changed nothing
}

TEST(CliInfo, LeavesTheSettingsFilesAlone) {
  const std::string before = ReadFile(kConfig + "/Orvane.ini");
  ASSERT_EQ(Cli({"--config", kConfig, "info", kExample}).code, kExitOk);
  EXPECT_EQ(ReadFile(kConfig + "/Orvane.ini"), before);
}

TEST(CliUsage, WrongUsageExitsTwo) {
  EXPECT_EQ(Cli({}).code, kExitUsage);
  EXPECT_EQ(Cli({"info"}).code, kExitUsage);
  EXPECT_EQ(Cli({"frobnicate"}).code, kExitUsage);
  EXPECT_EQ(Cli({"--metric", "--inch", "info", kExample}).code, kExitUsage);
  EXPECT_EQ(Cli({"--config", kConfig, "info", "--bogus", kExample}).code, kExitUsage);
  EXPECT_EQ(Cli({"--help"}).code, kExitOk);
}

TEST(BundledExample, IsWhatItsGeneratorMakes) {
  const orv::testing::TempDir dir;
  const fs::path out = dir / "sign.plt";
  const std::string cmd = std::string(ORVANE_MAKE_EXAMPLE) + " " + out.string();
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  EXPECT_EQ(ReadFile(out), ReadFile(kExample))
      << "examples/sign.plt is stale: rebuild it with the example-design target";
}

}  // namespace
}  // namespace orv::cli
