#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

struct Case {
  std::vector<std::string> args;
  ProgramMode mode;
  WindowRect window;
  std::deque<std::string> names;
};

TEST(CommandLine, OptionsUpToTheFirstNameThenNames) {
  const std::vector<Case> cases = {
      {{}, ProgramMode::kNormal, {}, {}},
      {{"-w10", "20", "300", "200"}, ProgramMode::kNormal, {10, 20, 300, 200}, {}},
      {{"-w10", "20", "300", "200", "sign.plt"}, ProgramMode::kNormal, {10, 20, 300, 200}, {"sign.plt"}},
      // Options after the first name are names.
      {{"-q", "a.plt", "-t", "-w1", "b.RJF"}, ProgramMode::kQuickPlot, {}, {"a.plt", "-t", "-w1", "b.RJF"}},
      {{"-t", "a.plt"}, ProgramMode::kTextEntryPlot, {}, {"a.plt"}},
      {{"-t", "-q"}, ProgramMode::kQuickPlot, {}, {}},
      // The three numbers after -w are taken whatever they look like; what
      // is not a number leaves the default.
      {{"-w10", "20", "-q", "a.plt"}, ProgramMode::kNormal, {10, 20, 0, 0}, {}},
      {{"-w", "abc", "300", "200"}, ProgramMode::kNormal, {0, 0, 300, 200}, {}},
      {{"-w5", "7"}, ProgramMode::kNormal, {5, 7, 0, 0}, {}},
      // "%u" into 16 bits: a negative number wraps, a large one keeps its low bits.
      {{"-w-1", "70000", " 12", "+3"}, ProgramMode::kNormal, {65535, 4464, 12, 3}, {}},
      {{"-x", "--geometry", "a.plt"}, ProgramMode::kNormal, {}, {"a.plt"}},
      {{"--", "-q"}, ProgramMode::kNormal, {}, {"-q"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode) << shown;
    EXPECT_EQ(line.window, c.window) << shown;
    EXPECT_EQ(line.names, c.names) << shown;
  }
}

TEST(CommandLine, ConfigurationAndMeasuringSystemAsTheCommandLineToolTakesThem) {
  const char* argv[] = {"orvane", "--config", "/etc/shop", "--metric", "-q", "sign.plt"};
  const CommandLine line = ParseCommandLine(6, argv);
  EXPECT_EQ(line.configDir, "/etc/shop");
  EXPECT_EQ(line.measure, MeasureOverride::kMetric);
  EXPECT_EQ(line.mode, ProgramMode::kQuickPlot);
  EXPECT_EQ(line.names, std::deque<std::string>{"sign.plt"});

  const std::vector<std::string> joined = {"--config=/c", "--inch"};
  EXPECT_EQ(ParseCommandLine(joined).configDir, "/c");
  EXPECT_EQ(ParseCommandLine(joined).measure, MeasureOverride::kInch);
  // A --config without its directory at the end is no name.
  EXPECT_TRUE(ParseCommandLine(std::vector<std::string>{"--config"}).names.empty());
}

}  // namespace
}  // namespace orv
