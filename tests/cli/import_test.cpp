#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const std::string kSign = ORVANE_SOURCE_DIR "/examples/sign.svg";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

orv::testing::CliRun Cli(std::vector<std::string> args) { return orv::testing::RunCliWith(std::move(args)); }

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CliImport, WritesADesignThatOpensLikeTheDrawing) {
  const orv::testing::TempDir dir;
  const std::string plt = dir / "sign.plt";
  const orv::testing::CliRun r = Cli({"import", kSign, "-o", plt});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "12 shapes written to " + plt + "\n");

  const orv::testing::CliRun fromPlt = Cli({"--config", kConfig, "info", "--json", plt});
  const orv::testing::CliRun fromSvg = Cli({"--config", kConfig, "info", "--json", kSign});
  ASSERT_EQ(fromPlt.code, kExitOk) << fromPlt.err;
  ASSERT_EQ(fromSvg.code, kExitOk) << fromSvg.err;
  EXPECT_EQ(fromPlt.out, fromSvg.out);
  EXPECT_NE(fromSvg.out.find("\"shapes\":12,"), std::string::npos) << fromSvg.out;
  EXPECT_NE(fromSvg.out.find("\"extents_in\":[0.125,0.125,11.875,3.875]"), std::string::npos) << fromSvg.out;
  EXPECT_EQ(fromSvg.err, "");  // the sign's <title> is no text to warn about
}

TEST(CliImport, BadDrawingsAreRefusedWithTheCauseAndNothingIsWritten) {
  const orv::testing::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>", "SVG: not well-formed XML"},
      {"<?xml version=\"1.0\"?><html/>", "SVG: the outermost element is not <svg>"},
      {"OPLT garbage", ""},
  };
  for (const auto& [text, cause] : cases) {
    SCOPED_TRACE(text);
    const std::string in = dir / "bad.svg", out = dir / "bad.plt";
    Write(in, text);
    const orv::testing::CliRun r = Cli({"import", in, "-o", out});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_NE(r.err.find("orvane: [838] Not a valid PLT/JOB/RJF file\n" + in), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);  // no leftovers
  }
}

TEST(CliImport, AnUnwritableTargetFailsWithTheWriteError) {
  const orv::testing::TempDir dir;
  const orv::testing::CliRun r = Cli({"import", kSign, "-o", dir / "missing/sign.plt"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("orvane: [843] Write Error"), std::string::npos) << r.err;
}

TEST(CliInfo, ShowsWhatTheSvgReaderSkipped) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "text.svg";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 2 1\">"
        "<rect width=\"2\" height=\"1\"/><text>HELLO</text><text>WORLD</text></svg>");
  const orv::testing::CliRun r = Cli({"--config", kConfig, "info", in});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("shapes: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("size: 2.000 x 1.000 in"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "orvane: SVG: 2 text element(s) skipped: convert text to paths to import it\n");
}

}  // namespace
}  // namespace orv::cli
