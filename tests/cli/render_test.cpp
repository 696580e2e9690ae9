#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_app.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

const std::string kSign = ORVANE_SOURCE_DIR "/examples/sign.plt";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CliRender, DrawsTheDesignAsAnSvgPicture) {
  const orv::testing::TempDir dir;
  const std::string svg = dir / "sign.svg";
  const orv::testing::CliRun r = orv::testing::RunCliWith({"--config", kConfig, "render", kSign, "-o", svg});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string text = ReadText(svg);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  size_t shapes = 0;
  for (size_t at = text.find("<path data-type=\"0\""); at != std::string::npos;
       at = text.find("<path data-type=\"0\"", at + 1))
    ++shapes;
  EXPECT_EQ(shapes, 10u) << "one path per shape of the sign";
}

TEST(CliRender, UnreadableInputFailsAndWritesNothing) {
  const orv::testing::TempDir dir;
  const std::string bad = dir / "bad.RJF";
  std::ofstream(bad, std::ios::binary) << std::string("\0\0\2\0\63\0", 6);  // a job that ends in its message
  const std::string svg = dir / "out.svg";
  const orv::testing::CliRun r = orv::testing::RunCliWith({"--config", kConfig, "render", bad, "-o", svg});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("[838]"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(svg));
}

}  // namespace
}  // namespace orv::cli
