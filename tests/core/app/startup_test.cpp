#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/command_line.h"
#include "app/document_open.h"
#include "app/session.h"
#include "dialogs/setup_dialogs.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using orv::testing::RecordingServices;

const std::string kExample = ORVANE_SOURCE_DIR "/examples/sign.plt";
constexpr const char* kOneRouter = "[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";
constexpr const char* kTwoRouters =
    "[zebinfo]\nplotter=RX3-1\n[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n"
    "Big=7,0.001,60.0,120.0,51,5,600.0,200.0\n";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Configure(kOneRouter); }

  void Configure(const char* zeb) {
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config" / "zeb.ini", std::ios::trunc) << zeb;
    std::ofstream(dir_ / "config" / "Orvane.ini", std::ios::trunc) << "[Orvane]\nautoview=1\n";
  }

  Session& Make() {
    session_ = std::make_unique<Session>(services_, ConfigPathsFor((dir_ / "config").string()));
    return *session_;
  }

  bool Start(std::vector<std::string> args) {
    Session& s = Make();
    return StartDesktop(s, ParseCommandLine(args), [this](RouterSelectDialog& d) {
      ++dialogsShown_;
      return runner_(d);
    });
  }

  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
  RecordingServices services_;
  std::unique_ptr<Session> session_;
  std::function<bool(RouterSelectDialog&)> runner_ = [](RouterSelectDialog& d) { return d.Ok(); };
  int dialogsShown_ = 0;
};

TEST_F(StartupTest, OneRouterIsTakenAndOpenIsPostedWithTheCommandLineInTheState) {
  ASSERT_TRUE(Start({"-w10", "20", "300", "200", kExample, "-q"}));
  const Session& s = *session_;
  EXPECT_EQ(dialogsShown_, 0);
  EXPECT_TRUE(services_.boxes.empty());
  EXPECT_EQ(s.mode, ProgramMode::kNormal);
  EXPECT_EQ(s.shell.initialWindow, (WindowRect{10, 20, 300, 200}));
  EXPECT_EQ(s.shell.pendingNames, (std::deque<std::string>{kExample, "-q"}));
  EXPECT_EQ(s.shell.title, "Orvane - untitled");
  EXPECT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOpen});
  EXPECT_EQ(s.settings.plotterName, "RX3-1");
  EXPECT_EQ(s.doc.routing.routerIndex, 0);
  EXPECT_FALSE(s.shell.closeRequested);
}

TEST_F(StartupTest, QuickPlotWithANameReadsItWithoutTheOpenDialog) {
  ASSERT_TRUE(Start({"-q", kExample}));
  Session& s = *session_;
  EXPECT_EQ(s.mode, ProgramMode::kQuickPlot);
  EXPECT_EQ(s.shell.title, "Orvane - QuickPlot");
  EXPECT_FALSE(s.shell.interaction.menuBarShown);  // the plot modes have no menu bar
  ASSERT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOpen});
  s.shell.postedCommands.clear();
  OpenDocument(s);  // the posted Open
  EXPECT_TRUE(services_.choosers.empty());
  EXPECT_EQ(s.shell.documentFilePart, "sign.plt");
  EXPECT_EQ(s.shell.title, "Orvane - QuickPlot");
  EXPECT_TRUE(s.shell.pendingNames.empty());
}

TEST_F(StartupTest, TheTitleNamesThePlotModes) {
  ASSERT_TRUE(Start({"-t"}));
  EXPECT_EQ(session_->shell.title, "Orvane - Text Entry Plot");
  EXPECT_EQ(StartTitle(ProgramMode::kQuickPlot), "Orvane - QuickPlot");
}

TEST_F(StartupTest, TheLinesMeasuringSystemIsTheOneRead) {
  ASSERT_TRUE(Start({"--metric"}));
  EXPECT_TRUE(session_->settings.metric);
  ASSERT_TRUE(Start({"--inch"}));
  EXPECT_FALSE(session_->settings.metric);
}

TEST_F(StartupTest, WithSeveralRoutersTheDialogIsShownUntilItReportsOne) {
  Configure(kTwoRouters);
  int calls = 0;
  runner_ = [&](RouterSelectDialog& d) {
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"RX3-1", "Big"}));
    EXPECT_TRUE(session_->shell.postedCommands.empty());  // Open waits for the router
    if (++calls < 3) return false;
    EXPECT_TRUE(d.Select(1));
    return d.Ok();
  };
  ASSERT_TRUE(Start({}));
  const Session& s = *session_;
  EXPECT_EQ(dialogsShown_, 3);
  EXPECT_EQ(s.settings.plotterName, "Big");
  EXPECT_EQ(s.settings.routers.current, 1);
  EXPECT_EQ(s.doc.routing.routerIndex, 1);
  EXPECT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOpen});
}

TEST_F(StartupTest, WithoutADialogToShowTheChoiceIsCancelledOnce) {
  Configure(kTwoRouters);
  Session& s = Make();
  ASSERT_TRUE(StartDesktop(s, ParseCommandLine(std::vector<std::string>{}), nullptr));
  EXPECT_EQ(s.doc.routing.routerSelectIndex, 0);
  EXPECT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOpen});
}

TEST_F(StartupTest, NoRouterSays835AndCloses) {
  Configure("[plotters]\nPen=1,0.001,48,96,51,3,600,200\n");
  EXPECT_FALSE(Start({"sign.plt"}));
  EXPECT_EQ(services_.Numbers(), std::vector<int>{835});
  EXPECT_EQ(services_.boxes[0].request.style.icon, Icon::kHand);
  EXPECT_TRUE(session_->shell.closeRequested);
  EXPECT_TRUE(session_->shell.postedCommands.empty());
  EXPECT_EQ(dialogsShown_, 0);
}

TEST_F(StartupTest, WhatNeedsADocumentASelectionAChangeOrTheClipboardStartsGreyed) {
  Session& s = Make();
  // Whatever the menu held before, the start greys exactly these.
  const std::vector<int> greyed = {121, 152, 154, 155, 133, 142, 149, 108, 107,
                                   105, 139, 113, 124, 114, 104, 110, 131};
  const std::vector<int> kept = {101, 116, 118, 130, 138, 140, 143, 144, 145, 147, 153};
  for (int c : greyed) s.shell.menu.Enable(c, true);
  for (int c : kept) s.shell.menu.Enable(c, true);
  ASSERT_TRUE(StartDesktop(s, ParseCommandLine(std::vector<std::string>{}), runner_));
  for (int c : greyed) EXPECT_FALSE(s.shell.menu.IsEnabled(c)) << c;
  for (int c : kept) EXPECT_TRUE(s.shell.menu.IsEnabled(c)) << c;
}

}  // namespace
}  // namespace orv
