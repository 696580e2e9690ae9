// The main window's commands on a session opened on the example sign, with
// the dialogs scripted.
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/art_window.h"
#include "app/menu_table.h"
#include "app/palette.h"
#include "app/session.h"
#include "app/startup.h"
#include "dialogs/job_output_dialog.h"
#include "dialogs/repeats_dialog.h"
#include "dialogs/setup_dialogs.h"
#include "edit/editing.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"
#include "support/zoom_depth.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using orv::testing::RecordingServices;

// Runs commands through DispatchCommand against a real Session and checks what they leave behind:
// interaction state, pressed and greyed palette buttons, menu entries, zoom stack, object lists
// and files on disk. SetUp lays out a config and jobs directory in a temporary folder, Start
// builds the session and opens the example, and Run or Key then issues commands by number or by
// keyboard name. Dialogs are lambdas in hooks_, message boxes and file choices come from
// services_, and both record what was asked. S, Sh and Ia dereference session_, so they need
// Start, or a session built by the test itself, first.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "jobs");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a session reads it. The spool directory is named here but not created, which lets a
    // test tell from its absence that nothing was spooled.
    std::ofstream(dir_ / "config" / "zeb.ini")
        << "[zebinfo]\nUnits=25.4\nfixedpath=0\nzebspooler=zs\nspooldir=" << (dir_ / "queue").string()
        << "\njobsdir=" << (dir_ / "jobs").string()
        << "\n[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";
    // ORVANE_SOURCE_DIR has to be a string literal, since it is joined to the path by adjacency. A
    // missing source file makes copy_file throw, which fails the test before its body runs.
    fs::copy_file(ORVANE_SOURCE_DIR "/examples/config/Orvane.ini", dir_ / "config" / "Orvane.ini");
    fs::copy_file(ORVANE_SOURCE_DIR "/examples/sign.plt", dir_ / "jobs" / "sign.plt");

    // The lambda calls S() and Sh() only when a dialog opens, so it can be installed before the
    // session exists and follows a session that is replaced later. It notes the pressed button at
    // that moment, because the command releases it again before returning.
    hooks_.ui.parameterDialog = [this](ParameterDialog& d) {
      ++dialogs_;
      pressedInDialog_ = Sh().palette.PressedButton();
      // A cancelled dialog hands back no generated result. Otherwise basic tool 2 is chosen if
      // none is set yet, and Generate gets the session's own parameters.
      if (!generate_) return ParamDialogOutcome{d.Cancel(), std::nullopt};
      if (!d.BasicTool()) d.ChooseBasicTool(2);
      return d.Generate(S().generationParams);
    };
    hooks_.ui.showHelp = [this](int topic) { help_.push_back(topic); };
  }

  Session& S() { return *session_; }
  ShellState& Sh() { return session_->shell; }
  Interaction& Ia() { return session_->shell.interaction; }
  // The session's palette: which command's button is pressed, and whether a
  // command's button is enabled.
  int Pressed() { return PaletteButtonCommand(Sh().palette.PressedButton()); }
  // Greying goes from command to button through its own mapping, while Pressed goes the other way,
  // from button to command.
  bool ButtonEnabled(int command) { return Sh().palette.IsButtonEnabled(PaletteGreyedButtonOf(command)); }

  // Starts the program and opens the example through command 130.
  void Start(ProgramMode mode = ProgramMode::kNormal) {
    // Calling Start again replaces the session, but services_ and hooks_ stay. Boxes recorded
    // under the earlier session therefore remain until a test clears them.
    session_ = std::make_unique<Session>(services_, ConfigPathsFor((dir_ / "config").string()), mode);
    ASSERT_TRUE(LoadSettingsAtStart(*session_));
    // The queued name is what the open command takes, so no file choice has to be scripted here. A
    // failed ASSERT in this helper returns only from the helper; the calling test goes on.
    Sh().pendingNames.push_back((dir_ / "jobs" / "sign.plt").string());
    Run(cmd::kOpen);
    ASSERT_FALSE(Sh().documentFilePart.empty());
  }

  // The parameter matters for palette notifications and for results handed to kAfterOutput; other
  // commands are run with 0.
  void Run(int command, int param = 0) { DispatchCommand(S(), hooks_, command, param); }
  // Looks the key up in the program's own key table, so a test using it covers the binding as well
  // as the command. An unbound key gives 0 and is reported without dispatching anything.
  void Key(const char* key) {
    const int command = CommandOfKey(key);
    ASSERT_NE(command, 0) << key;
    Run(command);
  }

  // Deleted objects stay in their list with OF_DELETED set, so the list's count alone would not
  // show a deletion or its undo. A flag of 0 means no filter; otherwise only records carrying that
  // flag count. Any kind but kDesignList takes its count from the path list.
  uint32_t Live(uint16_t kind, uint8_t flag = 0) {
    ObjectLists& l = S().doc.lists;
    uint32_t n = 0;
    const uint32_t count = kind == kDesignList ? l.design.count : l.path.count;
    for (uint32_t i = 0; i < count; ++i)
      if (auto r = RecordOf(l.heap, l.At(kind, i)); r && !r->Has(OF_DELETED) && (flag == 0 || r->Has(flag)))
        ++n;
    return n;
  }

  // Selects the first live shape only.
  void SelectFirstShape() {
    ObjectLists& l = S().doc.lists;
    DeselectAll(l, kDesignList);
    DeselectAll(l, kPathList);
    // The record is used without a check, so the design list must not be empty.
    RecordOf(l.heap, l.At(kDesignList, 0))->Set(OF_SELECTED);
    // Setting the flag directly bypasses the commands that normally enable the selection entries.
    // Without this line Delete and the tools would still be greyed and dispatching them would do
    // nothing.
    Sh().menu.SetSelectionEntries(true);
  }

  orv::testing::TempDir tmp_;
  // Built from tmp_, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path dir_{tmp_.Path()};
  RecordingServices services_;
  // Declared after services_, which it is built with, so that it is destroyed first.
  std::unique_ptr<Session> session_;
  CommandHooks hooks_;
  std::vector<int> help_;
  // Stays -1 until a parameter dialog has opened.
  int pressedInDialog_ = -1;
  int dialogs_ = 0;
  // Set to false to make the parameter dialog cancel instead of generate.
  bool generate_ = true;
};

TEST_F(DispatchTest, OpenAtStartLeavesTheFirstStateForSelect) {
  Start();
  EXPECT_EQ(Ia().state, state::kSelect);
  // previousState can hold a command number as well as a state: falling back to the select tool by
  // a command records that command.
  EXPECT_EQ(Ia().previousState, cmd::kOpen);
  EXPECT_EQ(Sh().lastUndoableCommand, kNoUndoableCommand);
  EXPECT_EQ(Sh().documentChanged, 0);
  EXPECT_GT(Live(kDesignList), 0u);
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
}

// Which state a command leads to from which state.
TEST_F(DispatchTest, InteractionStatesByCommand) {
  // Entering a tool records the state it was entered from, as in kZoom to kMove, which leaves
  // kZoom. Returning to kSelect records the command instead. Rows with -1 are refused commands,
  // which must leave state, previous state and cursor untouched.
  struct Case {
    int from;
    int command;
    int to;
    int previous;  // -1: as it was
    ArtCursor cursor;
  } const cases[] = {
      {state::kSelect, cmd::kZoomView, state::kZoom, state::kSelect, ArtCursor::kZoom},
      {state::kZoom, cmd::kZoomView, state::kSelect, cmd::kZoomView, ArtCursor::kPointerSelect},
      {state::kSelect, cmd::kMoveTool, state::kMove, state::kSelect, ArtCursor::kMove},
      {state::kMove, cmd::kMoveTool, state::kSelect, cmd::kMoveTool, ArtCursor::kPointerSelect},
      {state::kZoom, cmd::kMoveTool, state::kMove, state::kZoom, ArtCursor::kMove},
      {state::kZoom, cmd::kBackToSelect, state::kSelect, cmd::kBackToSelect, ArtCursor::kPointerSelect},
      {state::kMove, cmd::kSelectTool, state::kSelect, cmd::kSelectTool, ArtCursor::kPointerSelect},
      {state::kSelect, cmd::kCutlinePanels, state::kMovingCutline, state::kSelect, ArtCursor::kMoveCutline},
      // Cutline work takes only its own tool, which leaves it.
      {state::kMovingCutline, cmd::kCutlinePanels, state::kSelect, cmd::kCutlinePanels,
       ArtCursor::kPointerSelect},
      {state::kMovingCutline, cmd::kZoomView, state::kMovingCutline, -1, ArtCursor::kMoveCutline},
      {state::kMovingCutline, cmd::kSelectAll, state::kMovingCutline, -1, ArtCursor::kMoveCutline},
      {state::kPlacingCutlines, cmd::kHorizontalCutline, state::kSelect, cmd::kHorizontalCutline,
       ArtCursor::kPointerSelect},
      {state::kPlacingCutlines, cmd::kMale, state::kPlacingCutlines, -1, ArtCursor::kMoveCutline},
      {state::kDraggingCutline, cmd::kBackToSelect, state::kDraggingCutline, -1, ArtCursor::kMoveCutline},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " x " + std::to_string(c.command));
    // Selected afresh for each row, because an earlier command may have dropped the selection and
    // the move tool is greyed without one.
    SelectFirstShape();
    Ia().state = c.from;
    // 7 is a marker: it survives only if the command leaves previousState alone. The cursor is
    // preset for the same purpose, so a refused row is expected to keep kMoveCutline.
    Ia().previousState = 7;
    Ia().cursor = ArtCursor::kMoveCutline;
    dialogs_ = 0;
    Run(c.command);
    EXPECT_EQ(Ia().state, c.to);
    EXPECT_EQ(Ia().previousState, c.previous < 0 ? 7 : c.previous);
    EXPECT_EQ(Ia().cursor, c.cursor);
    // Matters for the kMale row: while cutlines are being placed, the command must be stopped
    // before its dialog opens.
    EXPECT_EQ(dialogs_, 0);
  }
}

TEST_F(DispatchTest, EntriesBeforeAndAfterTheFirstDocument) {
  // Builds the session without Start, because Start would open the example and the entries before
  // any document could not be seen.
  session_ = std::make_unique<Session>(services_, ConfigPathsFor((dir_ / "config").string()));
  ASSERT_TRUE(LoadSettingsAtStart(S()));
  const int greyed[] = {cmd::kSave,        cmd::kSelectAll, cmd::kOutput, cmd::kUndo, cmd::kHorizontalCutline,
                        cmd::kUseMaterial, cmd::kDelete};
  const int always[] = {cmd::kOpen, cmd::kAbout, cmd::kHelpIndex, cmd::kSaveAs, cmd::kToolEdit, cmd::kRedraw};
  for (int c : greyed) EXPECT_FALSE(EntryEnabled(S(), c)) << c;
  for (int c : always) EXPECT_TRUE(EntryEnabled(S(), c)) << c;
  // Goes through the key table and dispatch, so it shows that a greyed entry also blocks its
  // shortcut. An empty log means no service was called.
  Key("F2");
  EXPECT_EQ(services_.log, std::vector<std::string>{}) << "Select All waits for a document";
  Sh().pendingNames.push_back((dir_ / "jobs" / "sign.plt").string());
  Run(cmd::kOpen);
  for (int c : {cmd::kSelectAll, cmd::kHorizontalCutline, cmd::kUseMaterial})
    EXPECT_TRUE(EntryEnabled(S(), c)) << c;
}

TEST_F(DispatchTest, ZTwiceEntersAndLeavesTheZoomTool) {
  Start();
  Key("Z");
  EXPECT_EQ(Ia().state, state::kZoom);
  EXPECT_EQ(Pressed(), cmd::kZoomView);
  EXPECT_TRUE(Sh().menu.IsChecked(cmd::kZoomView));
  // Shift does not make a different key here: both spellings reach the same toggle.
  Key("Shift+Z");
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kZoomView));
  // Another tool leaves it as well.
  SelectFirstShape();
  // Z enters zoom and N switches straight to the move tool, which needs the shape selected above.
  // The zoom mark has to go even though the select tool is not passed through.
  Key("Z");
  Key("N");
  EXPECT_EQ(Ia().state, state::kMove);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kZoomView));
}

// However a tool is left for the select tool, the palette shows the select
// tool pressed: P names the select tool itself.
TEST_F(DispatchTest, LeavingAToolByAnyKeyShowsTheSelectToolPressed) {
  Start();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Z", "P"}, {"Z", "Shift+P"}, {"Z", "F3"}, {"Z", "Z"}};
  for (const auto& [enter, leave] : cases) {
    Key(enter.c_str());
    // Z is a toggle, so each round relies on the one before having returned to the select tool.
    // Asserting stops the loop at the first failure instead of running later rounds in the wrong
    // tool.
    ASSERT_EQ(Pressed(), cmd::kZoomView) << enter;
    Key(leave.c_str());
    EXPECT_EQ(Ia().state, state::kSelect) << leave;
    EXPECT_EQ(Pressed(), cmd::kBackToSelect) << leave;
    EXPECT_FALSE(Sh().menu.IsChecked(cmd::kZoomView)) << leave;
  }
}

TEST_F(DispatchTest, CommandsWaitWhileTheArtWindowIsBusy) {
  Start();
  SelectFirstShape();
  Ia().busy = true;
  Run(cmd::kDelete);
  Run(cmd::kZoomView);
  // The shape is still selected, so the delete did not run. The same command works once busy is
  // cleared, which shows that the flag alone held it back.
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 1u);
  EXPECT_EQ(Ia().state, state::kSelect);
  Ia().busy = false;
  Run(cmd::kDelete);
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 0u);
}

TEST_F(DispatchTest, CtrlZIsUndoAndCtrlNThePreviousView) {
  Start();
  const uint32_t shapes = Live(kDesignList);
  SelectFirstShape();
  Key("Del");
  EXPECT_EQ(Live(kDesignList), shapes - 1);
  // Sets the depth directly, without a zoom band. At depth 1 undo restores the shape but leaves
  // the relayout deferred until the view is back at depth 0.
  test::SetZoomDepth(Sh().zoom, 1);
  Key("Ctrl+Z");
  EXPECT_EQ(Live(kDesignList), shapes) << "Ctrl+Z undoes";
  EXPECT_EQ(Sh().zoom.Depth(), 1u) << "and leaves the view as it is";
  EXPECT_TRUE(Sh().relayoutDeferred);
  Key("Ctrl+N");
  EXPECT_EQ(Sh().zoom.Depth(), 0u);
  EXPECT_FALSE(Sh().relayoutDeferred) << "the relayout waited for the unzoom";
  EXPECT_EQ(Ia().previousState, kNoUndoableCommand);
  EXPECT_TRUE(Ia().windowRepaintRequested);
  EXPECT_FALSE(ButtonEnabled(cmd::kPreviousView));
}

// A main window of 1000 x 800 with its palette, rulers, status line and
// scroll bars, for the art window's view.
ArtFrame Window() {
  // The sizes are fixed because tests compare against the area they produce: 900 wide without
  // scroll bars, and at most 884 with them, which is 900 less the 16 of vScrollWidth.
  ArtFrame f;
  f.clientWidth = 1000, f.clientHeight = 800;
  f.paletteWidth = 60, f.yRulerWidth = 20, f.xRulerHeight = 16, f.fontHeight = 14;
  f.frameWidth = 4, f.borderWidth = 1, f.borderHeight = 1;
  f.vScrollWidth = 16, f.hScrollHeight = 16;
  return f;
}

// The casts are needed because brace initialisation rejects narrowing from int. Values must fit in
// 16 bits, or the expected rectangle would be wrong.
ViewRect Rect(int x, int y, int w, int h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
}

TEST_F(DispatchTest, TheZoomToolZoomsIntoItsBandAndZoomBackRestoresTheView) {
  Start();
  // Gives the view its first size. The view checks below depend on it, since Start alone opens the
  // document without fitting a window.
  FitArtWindow(S(), Window());
  const ViewRect whole = Sh().art.view;
  EXPECT_EQ(whole, LayoutDisplayView(S().doc.layout)) << "the view starts as the layout's";
  Key("Z");
  // Entering the tool already saves the whole view, before any band is drawn, so zooming back has
  // something to restore.
  EXPECT_EQ(Sh().art.unzoomed, whole);
  const LogicalPoint a{whole.originX + 1000, whole.originY + 1000};
  ZoomToolPress(S(), a);
  // Cleared between the two presses, so the request seen afterwards can only come from the zoom.
  Ia().windowRepaintRequested = false;
  EXPECT_TRUE(ZoomToolRightPress(S(), {a.x + 3000, a.y + 2000}));
  // The band's corners become the view: pressed at a and finished at a + (3000, 2000), it gives
  // origin a and extents 3000 by 2000.
  EXPECT_EQ(Sh().art.view, Rect(a.x, a.y, 3000, 2000));
  EXPECT_EQ(Sh().zoom.Depth(), 1u);
  EXPECT_TRUE(Ia().windowRepaintRequested);
  EXPECT_TRUE(Sh().paint.zoomRepaint);
  EXPECT_EQ(Ia().state, state::kSelect);
  // Finishing a band records the state kZoom, whereas leaving the tool by a command records the
  // command's number.
  EXPECT_EQ(Ia().previousState, state::kZoom);
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kZoomView));
  EXPECT_TRUE(ButtonEnabled(cmd::kPreviousView));
  EXPECT_LE(Sh().art.areaWidth, 884) << "room for the scroll bars";

  // Too narrow a band: no zoom, but the select tool all the same.
  Key("Z");
  // The band runs from +10 to +110 across and from +10 to +1000 down, so it is 100 by 990. Its
  // width alone makes it refused, and the depth stays at 1 from the first zoom.
  ZoomToolPress(S(), {a.x + 10, a.y + 10});
  EXPECT_FALSE(ZoomToolRightPress(S(), {a.x + 110, a.y + 1000}));
  EXPECT_EQ(Sh().zoom.Depth(), 1u);
  EXPECT_EQ(Ia().state, state::kSelect);

  Key("Ctrl+N");
  EXPECT_EQ(Sh().art.view, whole);
  EXPECT_FALSE(ButtonEnabled(cmd::kPreviousView));
  EXPECT_EQ(Sh().art.areaWidth, 900) << "no scroll bars";
}

TEST_F(DispatchTest, ZoomedBackTheViewShowsTheLayoutAsItIsNow) {
  Start();
  FitArtWindow(S(), Window());
  const ViewRect whole = Sh().art.view;
  Key("Z");
  ZoomToolPress(S(), {whole.originX + 500, whole.originY + 500});
  ASSERT_TRUE(ZoomToolRightPress(S(), {whole.originX + 2500, whole.originY + 2500}));
  const ViewRect zoomed = Sh().art.view;
  // The material box widens the job and the layout is rebuilt at once.
  Run(cmd::kUseMaterial);
  // The material box must really change the layout's view. Otherwise the last check could not tell
  // a fresh view of the current layout from the saved one being put back.
  ASSERT_NE(LayoutDisplayView(S().doc.layout), whole);
  EXPECT_EQ(Sh().art.view, zoomed) << "a zoomed view stays";
  Key("Ctrl+N");
  EXPECT_EQ(Sh().art.view, LayoutDisplayView(S().doc.layout));
}

TEST_F(DispatchTest, OpeningForgetsTheViewsOfTheDocumentBefore) {
  Start();
  FitArtWindow(S(), Window());
  const ViewRect whole = Sh().art.view;
  Key("Z");
  ZoomToolPress(S(), {whole.originX + 500, whole.originY + 500});
  ASSERT_TRUE(ZoomToolRightPress(S(), {whole.originX + 2500, whole.originY + 2500}));
  // Leaves the zoom tool active on top of a zoomed view, so opening has to clear the tool's menu
  // mark as well as the saved views.
  Key("Z");
  Sh().pendingNames.push_back((dir_ / "jobs" / "sign.plt").string());
  Run(cmd::kOpen);
  EXPECT_FALSE(Sh().zoom.Zoomed());
  EXPECT_FALSE(Sh().art.unzoomed);
  // The same file is opened again, so its whole view has to equal the one seen at the start.
  EXPECT_EQ(Sh().art.view, whole);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kZoomView));
  EXPECT_FALSE(ButtonEnabled(cmd::kPreviousView));
}

TEST_F(DispatchTest, TheWheelZoomsAboutTheMouseAndScrollsAZoomedView) {
  Start();
  FitArtWindow(S(), Window());
  const ViewRect whole = Sh().art.view;
  const LogicalPoint mid{whole.originX + whole.extentX / 2, whole.originY + whole.extentY / 2};
  // At depth 0 the whole job is in view, so a plain wheel turn moves nothing.
  EXPECT_FALSE(WheelArtWindow(S(), mid, 0, -120, false).moved) << "nothing to scroll";

  // With the last argument true the wheel zooms instead of scrolling. One notch of 120 shrinks the
  // view to 0.8 of its extents, so a width of 5000 would become 4000.
  WheelArtWindow(S(), mid, 0, 120, true);
  EXPECT_EQ(Sh().zoom.Depth(), 1u);
  EXPECT_EQ(Sh().art.view.extentX, static_cast<int>(std::lround(whole.extentX * 0.8)));
  EXPECT_TRUE(ButtonEnabled(cmd::kPreviousView));

  // An edit made while zoomed leaves a relayout pending, which gives the later unzoom something to
  // carry out.
  SelectFirstShape();
  Key("Del");
  ASSERT_TRUE(Sh().relayoutDeferred);
  Ia().rulersRepaintRequested = false;
  Sh().paint.scrolled = false;
  const int y = Sh().art.view.originY;
  EXPECT_TRUE(WheelArtWindow(S(), mid, 0, -120, false).moved);
  // Logical y grows upwards, so scrolling down lowers the view's origin.
  EXPECT_LT(Sh().art.view.originY, y) << "towards the user is down";
  EXPECT_TRUE(Ia().rulersRepaintRequested);
  EXPECT_TRUE(Sh().paint.scrolled);
  EXPECT_TRUE(ScrollArtWindow(S(), ScrollAxis::kHorizontal, ScrollAction::kPageForward).moved);

  // Two notches out after one notch in would go past the whole job, since 0.8 / 0.8 / 0.8 is 1.25.
  // The view must stop at the layout's own and the zoom stack must end up empty.
  WheelArtWindow(S(), mid, 0, -240, true);
  EXPECT_FALSE(Sh().zoom.Zoomed()) << "out as far as the whole job";
  EXPECT_FALSE(Sh().relayoutDeferred) << "the relayout waited for the unzoom";
  EXPECT_EQ(Sh().art.view, LayoutDisplayView(S().doc.layout));
  EXPECT_FALSE(ButtonEnabled(cmd::kPreviousView));
}

TEST_F(DispatchTest, UndoAfterSaveMarksTheDocumentChangedAgain) {
  Start();
  const uint32_t shapes = Live(kDesignList);
  SelectFirstShape();
  Run(cmd::kDelete);
  // documentChanged counts edits since the last save: 1 after the delete, 0 after saving. The undo
  // then brings it to 1 again, because the design no longer matches the saved file.
  EXPECT_EQ(Sh().documentChanged, 1);
  EXPECT_EQ(Sh().lastUndoableCommand, cmd::kDelete);
  Run(cmd::kSave);
  EXPECT_EQ(Sh().documentChanged, 0);
  EXPECT_TRUE(fs::exists(dir_ / "jobs" / "sign.RJF"));
  Run(cmd::kUndo);
  EXPECT_EQ(Live(kDesignList), shapes);
  EXPECT_EQ(Sh().documentChanged, 1);
  EXPECT_EQ(Sh().lastUndoableCommand, kNoUndoableCommand);
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kUndo));
  // Undo is one level deep here. A second one must change neither the shapes nor the count, or the
  // count would drift from what is on disk.
  Run(cmd::kUndo);
  EXPECT_EQ(Live(kDesignList), shapes) << "nothing left to undo";
  EXPECT_EQ(Sh().documentChanged, 1);
}

TEST_F(DispatchTest, UndoOfTheOnlyChangeLeavesTheDocumentUnchanged) {
  Start();
  SelectFirstShape();
  Run(cmd::kDelete);
  Run(cmd::kUndo);
  // With no save in between, undo steps the count from 1 back to 0, so the document counts as
  // unchanged again.
  EXPECT_EQ(Sh().documentChanged, 0);
  EXPECT_TRUE(Ia().windowRepaintRequested) << "relaid out at once: not zoomed";
}

TEST_F(DispatchTest, GenerateMakesTheCommandUndoable) {
  Start();
  SelectFirstShape();
  Run(cmd::kMale);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_GT(Live(kPathList), 0u);
  // Generating ends with nothing selected in either list, which is why the selection entries and
  // the tool's own button are greyed below.
  EXPECT_EQ(Live(kPathList, OF_SELECTED), 0u);
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 0u);
  EXPECT_EQ(Sh().lastUndoableCommand, cmd::kMale);
  EXPECT_EQ(Sh().documentChanged, 1);
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kUndo));
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kOutput));
  EXPECT_FALSE(ButtonEnabled(cmd::kMale)) << "the palette follows the greyed selection entries";
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_EQ(Ia().previousState, cmd::kMale);
  // The hook took this reading during the dialog; by the time Run returns the palette is already
  // back on the select tool.
  EXPECT_EQ(PaletteButtonCommand(pressedInDialog_), cmd::kMale)
      << "its button pressed while the dialog is open";
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
  EXPECT_EQ(Sh().palette.CurrentPaletteCommand(), cmd::kBackToSelect);
  Key("Ctrl+Z");
  // Undoing a generation takes its paths out of the live count and the change count back to 0.
  EXPECT_EQ(Live(kPathList), 0u);
  EXPECT_EQ(Sh().documentChanged, 0);
}

TEST_F(DispatchTest, CancelReHighlightsThePathsOfTheSelectedShapes) {
  Start();
  Run(cmd::kSelectAll);
  Run(cmd::kEngrave);
  const uint32_t paths = Live(kPathList);
  // A single path would make it impossible to tell the paths of one shape from all paths.
  ASSERT_GT(paths, 1u);
  // The first shape and its paths selected, as a click selects them.
  SelectFirstShape();
  ObjectLists& l = S().doc.lists;
  const ObjectHandle first = l.At(kDesignList, 0);
  // Selects the paths generated from design entry 0, giving the selection the cancelled dialog
  // must restore.
  ToggleRelated(l, kDesignList, 0, kPathList);
  const uint32_t related = Live(kPathList, OF_SELECTED);
  ASSERT_GT(related, 0u);
  // Together with the check above, this puts the related count strictly between none and all, so a
  // cancel that selected everything or nothing would be caught.
  ASSERT_LT(related, paths);

  generate_ = false;
  Run(cmd::kEngrave);
  // One dialog for the first engraving and one for the cancelled run.
  EXPECT_EQ(dialogs_, 2);
  EXPECT_EQ(Live(kPathList), paths) << "nothing generated";
  EXPECT_EQ(Live(kPathList, OF_SELECTED), related);
  for (uint32_t i = 0; i < l.path.count; ++i) {
    auto r = RecordOf(l.heap, l.At(kPathList, i));
    // Checks path by path, since an equal count could still hide the wrong paths: a path is
    // selected exactly when its source is the first shape.
    EXPECT_EQ(r->Has(OF_SELECTED), r->Source() == first);
  }
  EXPECT_TRUE(Sh().repaintRequested);
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_EQ(Ia().previousState, cmd::kEngrave);
  EXPECT_EQ(Sh().lastUndoableCommand, cmd::kEngrave) << "the earlier run is still the one to undo";
}

TEST_F(DispatchTest, GreyedEntriesAndRefusedButtonsDoNothing) {
  Start();
  SelectFirstShape();
  // The shape stays selected while its entries are greyed, so the menu state is what stops the
  // commands, not a missing selection.
  Sh().menu.SetSelectionEntries(false);
  Key("Del");
  Key("M");
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 1u);
  EXPECT_EQ(dialogs_, 0);
  // No button of its own: the palette refuses 504 and shows the select
  // tool's button again.
  test::SetZoomDepth(Sh().zoom, 1);
  // The depth was set to 1 so that this command would have a view to go back to; its staying at 1
  // shows the refusal.
  Run(cmd::kPreviousView2);
  EXPECT_EQ(Sh().zoom.Depth(), 1u);
  EXPECT_EQ(Pressed(), cmd::kBackToSelect);
  EXPECT_EQ(Sh().palette.CurrentPaletteCommand(), cmd::kBackToSelect);
}

TEST_F(DispatchTest, HelpModeShowsTheTopicInstead) {
  Start();
  SelectFirstShape();
  Ia().helpMode = true;
  Run(cmd::kDelete);
  EXPECT_EQ(help_, (std::vector<int>{cmd::kDelete}));
  // Help mode lasts for one command: the topic is shown, the mode ends and the command itself is
  // not carried out.
  EXPECT_FALSE(Ia().helpMode);
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 1u);
  // The palette's choice in help mode: the pressed button's command.
  Ia().helpMode = true;
  // Presses the button without running anything. The choice arrives separately as a notification,
  // whose parameter 1 means a choice was made, and the command is then read from the pressed
  // button.
  ASSERT_TRUE(Sh().palette.ClickButton(PaletteButtonOf(cmd::kZoomView)));
  Run(cmd::kPaletteNotification, 1);
  EXPECT_EQ(help_.back(), cmd::kZoomView);
  EXPECT_EQ(Ia().state, state::kSelect);
  Run(cmd::kPaletteNotification, 1);
  EXPECT_EQ(Ia().state, state::kZoom) << "out of help mode the choice is carried out";
  Run(cmd::kPaletteNotification, 2);
  EXPECT_EQ(Ia().state, state::kZoom) << "no choice";
  Run(cmd::kHelpIndex);
  Run(cmd::kHelpProcedures);
  // The index asks for topic 0, whereas the other requests pass the command's own number as the
  // topic.
  EXPECT_EQ(help_, (std::vector<int>{cmd::kDelete, cmd::kZoomView, 0, cmd::kHelpProcedures}));
}

TEST_F(DispatchTest, SelectAllAndReverse) {
  Start();
  const uint32_t shapes = Live(kDesignList);
  Key("F2");
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), shapes);
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kDelete));
  EXPECT_TRUE(ButtonEnabled(cmd::kSelectTool));
  EXPECT_TRUE(ButtonEnabled(cmd::kMoveTool));
  // F4 inverts, so from everything selected it gives nothing, and pressed again everything. The
  // menu entries and palette buttons have to follow each time.
  Key("F4");
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 0u);
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kDelete));
  Key("F4");
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), shapes);
  Key("F3");
  EXPECT_EQ(Live(kDesignList, OF_SELECTED), 0u);
  EXPECT_FALSE(ButtonEnabled(cmd::kMoveTool));
}

// The edit ending of each editing command, with the view zoomed or not.
TEST_F(DispatchTest, EditCommandsEndTheEdit) {
  // Zoomed edits put the relayout off and repaint only the view, while unzoomed ones relay out and
  // repaint the whole window. Copy is the exception: even unzoomed it asks for no whole repaint,
  // yet it still counts as an undoable change.
  struct Case {
    int command;
    size_t zoomDepth;
    bool selectionAfter;  // the selection entries
    bool wholeWindow;     // repainted whole, the layout recomputed now
  } const cases[] = {
      {cmd::kDelete, 0, false, true}, {cmd::kDelete, 1, false, false}, {cmd::kCut, 0, false, true},
      {cmd::kCut, 1, false, false},   {cmd::kPaste, 0, true, true},    {cmd::kPaste, 1, true, false},
      {cmd::kCopy, 0, true, false},   {cmd::kRepeat, 0, false, true},  {cmd::kRepeat, 1, false, false},
  };
  hooks_.ui.repeatsDialog = [](RepeatsDialog& d) {
    d.SetFieldText(RepeatsField::kXRepeats, "2");
    d.Check(RepeatsField::kXRepeats);
    return d.Repeat();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " zoomed " + std::to_string(c.zoomDepth));
    Start();
    SelectFirstShape();
    if (c.command == cmd::kPaste) {
      // Paste needs something on the clipboard. The flags are reset after this copy, so its own
      // traces are not taken for those of the paste.
      Run(cmd::kCopy);
      SelectFirstShape();
    }
    test::SetZoomDepth(Sh().zoom, c.zoomDepth);
    // Starting from 1 shows that each command adds exactly one change, and does not merely set the
    // count to 1.
    Sh().documentChanged = 1;
    Sh().relayoutDeferred = false;
    Ia().windowRepaintRequested = false;
    Run(c.command);
    EXPECT_EQ(Sh().lastUndoableCommand, c.command);
    EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kUndo));
    EXPECT_EQ(Sh().documentChanged, 2);
    EXPECT_EQ(Sh().menu.IsEnabled(cmd::kDelete), c.selectionAfter);
    EXPECT_EQ(ButtonEnabled(cmd::kMoveTool), c.selectionAfter);
    EXPECT_EQ(Ia().windowRepaintRequested, c.wholeWindow);
    EXPECT_EQ(Sh().relayoutDeferred, c.zoomDepth > 0);
    EXPECT_TRUE(Sh().repaintRequested);
  }
}

TEST_F(DispatchTest, AFailedCutDeselectsEverything) {
  Start();
  SelectFirstShape();
  // Makes kCopy the undoable command, so finding it unchanged afterwards shows that the failed cut
  // did not record itself.
  Run(cmd::kCopy);
  Sh().menu.Enable(cmd::kCut, true);  // the entry stays enabled, the selection is gone
  DeselectAll(S().doc.lists, kDesignList);
  Ia().windowRepaintRequested = false;
  Run(cmd::kCut);
  EXPECT_EQ(Sh().lastUndoableCommand, cmd::kCopy);
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kDelete));
  EXPECT_TRUE(Ia().windowRepaintRequested);
}

// Open with a changed document: the answer to 807 decides.
TEST_F(DispatchTest, OpenAsksToSaveAChangedDocument) {
  struct Case {
    Answer answer;
    bool opened;
    bool saved;
  } const cases[] = {{Answer::kCancel, false, false}, {Answer::kNo, true, false}, {Answer::kYes, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // A file saved in an earlier round would make the saved check pass falsely. Removing one that
    // does not exist is no error.
    fs::remove(dir_ / "jobs" / "sign.RJF");
    Start();
    SelectFirstShape();
    Run(cmd::kDelete);
    services_.boxes.clear();
    services_.answers = {c.answer};
    // No name is queued this time, so the open command asks for one and gets this answer.
    services_.openAnswer = (dir_ / "jobs" / "sign.plt").string();
    // A wrong directory on purpose: after a cancelled open it has to be back at the jobs
    // directory.
    Sh().currentDir = "/";
    // Counted after the delete, so it is one below what the file holds. A larger count after the
    // command means the file was really read again.
    const uint32_t shapes = Live(kDesignList);
    Run(cmd::kOpen);
    ASSERT_EQ(services_.Numbers(), (std::vector<int>{807}));
    EXPECT_EQ(services_.boxes[0].request.text, "sign.plt has changed\nSave current changes?");
    EXPECT_EQ(services_.boxes[0].request.style.buttons, Buttons::kYesNoCancel);
    EXPECT_EQ(Live(kDesignList) > shapes, c.opened);
    EXPECT_EQ(fs::exists(dir_ / "jobs" / "sign.RJF"), c.saved);
    if (!c.opened) {
      EXPECT_EQ(Sh().currentDir, Sh().jobsDir);
    }
  }
}

TEST_F(DispatchTest, AnUnchangedDocumentClosesWithoutAQuestion) {
  Start();
  // True means the caller may go on. With no changes this comes without a box; after the delete, a
  // Cancel answer turns it into false.
  EXPECT_TRUE(AskToSaveChanges(S()));
  EXPECT_TRUE(services_.boxes.empty());
  SelectFirstShape();
  Run(cmd::kDelete);
  services_.answers = {Answer::kCancel};
  EXPECT_FALSE(AskToSaveChanges(S()));
}

TEST_F(DispatchTest, SavingAnEmptyDesignIsRefused) {
  Start();
  Run(cmd::kSelectAll);
  Run(cmd::kDelete);
  services_.boxes.clear();
  Run(cmd::kSave);
  EXPECT_EQ(services_.Numbers(), (std::vector<int>{2014}));
  EXPECT_EQ(services_.boxes[0].request.style.icon, Icon::kHand);
  // Deleting every shape at once is a single change, and the refused save must not reset it.
  EXPECT_EQ(Sh().documentChanged, 1);
}

TEST_F(DispatchTest, OutputSpoolsAndGreysUndo) {
  Start();
  Run(cmd::kSelectAll);
  Run(cmd::kEngrave);
  int ended = 0;
  // Captures a local by reference, which holds because the dialog is only run from within this
  // test.
  hooks_.ui.jobOutputDialog = [&](JobOutputDialog& d) {
    ++ended;
    return d.End(jo::kRout);
  };
  services_.saveAnswer = (dir_ / "jobs" / "BOAT.RJF").string();
  Run(cmd::kSaveAs);
  services_.boxes.clear();
  Key("F12");
  // The output command leaves its follow-up in the queue instead of running it, so nothing more
  // happens until RunPostedCommands empties it.
  EXPECT_EQ(Sh().postedCommands, (std::vector<int>{cmd::kAfterOutput}));
  RunPostedCommands(S(), hooks_);
  EXPECT_EQ(Sh().postedCommands, std::vector<int>{});
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(services_.boxes.empty());
  size_t zeb = 0;
  // Each comparison adds 0 or 1. The iterator throws if the queue directory was not created, so
  // spooling has to have made it.
  for (const auto& e : fs::directory_iterator(dir_ / "queue")) zeb += e.path().extension() == ".zeb";
  EXPECT_EQ(zeb, 1u);
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kUndo));
  const size_t paths = Live(kPathList);
  Key("Ctrl+Z");
  EXPECT_EQ(Live(kPathList), paths) << "a greyed Undo does nothing";
}

TEST_F(DispatchTest, AJobHandedOverForCuttingGoesOnceSpooled) {
  Start();
  Run(cmd::kSelectAll);
  Run(cmd::kEngrave);
  services_.saveAnswer = (dir_ / "jobs" / "~ONCE.RJF").string();
  Run(cmd::kSaveAs);
  // Asserted first, so that the file's absence at the end means it was removed and not that it was
  // never saved.
  ASSERT_TRUE(fs::exists(dir_ / "jobs" / "~ONCE.RJF"));
  int shown = 0;
  hooks_.ui.jobOutputDialog = [&](JobOutputDialog& d) {
    // Plots on the first showing and cancels on the second; without the cancel the dialog would
    // keep coming back.
    return d.End(++shown == 1 ? jo::kPlot : jo::kCancel);
  };
  Run(cmd::kOutput);
  RunPostedCommands(S(), hooks_);
  EXPECT_EQ(shown, 2) << "the dialog is shown again";
  EXPECT_FALSE(fs::exists(dir_ / "jobs" / "~ONCE.RJF"));
  EXPECT_FALSE(fs::exists(dir_ / "jobs" / "~ONCE.PRM"));
}

TEST_F(DispatchTest, OutputInTheQuickPlotModes) {
  Start(ProgramMode::kQuickPlot);
  int shown = 0;
  // The counter would show any dialog that opened; both routes to output, the posted one and the
  // direct one, must leave it at 0.
  hooks_.ui.jobOutputDialog = [&](JobOutputDialog& d) { return ++shown, d.End(jo::kCancel); };
  RunPostedCommands(S(), hooks_);  // Open posted Output: it has no effect here
  Run(cmd::kOutput);
  EXPECT_EQ(shown, 0);
  Ia().menuBarShown = false;
  // This parameter takes the program out of quick plot: the mode turns normal and the menu bar
  // hidden above comes back.
  Run(cmd::kAfterOutput, kLeaveQuickPlotResult);
  EXPECT_EQ(S().mode, ProgramMode::kNormal);
  EXPECT_EQ(Ia().state, state::kAfterQuickPlot);
  EXPECT_TRUE(Ia().menuBarShown);
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kStartEndPosition));
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kHorizontalCutline));
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kOutput)) << "Output follows the paths there are to cut";
}

TEST_F(DispatchTest, ANewPanelDivisionRedrawsWithoutSpooling) {
  Start();
  Ia().windowRepaintRequested = false;
  // The follow-up command receives the dialog's result negated for a new panel division, so it
  // redraws and spools nothing.
  Run(cmd::kAfterOutput, -jo::kContinue);
  EXPECT_TRUE(Ia().windowRepaintRequested);
  // SetUp does not create this directory, so its absence proves that nothing was written to the
  // spool.
  EXPECT_FALSE(fs::exists(dir_ / "queue"));
  EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(DispatchTest, StartEndPositionRelaysTheJobOutUnlessZoomed) {
  Start();
  RoutingParams& p = S().doc.routing;
  hooks_.ui.startEndDialog = [](StartEndDialog& d) {
    // Picks whichever of top left and bottom left is not current, so every accepted dialog changes
    // the start, including the second round, which begins from the first round's result.
    d.Click(d.CheckedStart() == kFirstStartButton + kTopLeft ? kFirstStartButton + kBottomLeft
                                                             : kFirstStartButton + kTopLeft);
    return d.Ok();
  };
  for (size_t zoom : {size_t{0}, size_t{1}}) {
    test::SetZoomDepth(Sh().zoom, zoom);
    Sh().relayoutDeferred = false;
    Ia().rulersRepaintRequested = false;
    const unsigned before = p.Flag(LayoutFlags::kStart);
    Run(cmd::kStartEndPosition);
    EXPECT_NE(p.Flag(LayoutFlags::kStart), before);
    EXPECT_TRUE(Ia().rulersRepaintRequested);
    EXPECT_EQ(Sh().relayoutDeferred, zoom > 0);
  }
  // An empty hook must be tolerated: the start stays as it is and no repaint is requested.
  hooks_.ui.startEndDialog = nullptr;  // no dialog: as if cancelled
  const unsigned before = p.Flag(LayoutFlags::kStart);
  Ia().rulersRepaintRequested = false;
  Run(cmd::kStartEndPosition);
  EXPECT_EQ(p.Flag(LayoutFlags::kStart), before);
  EXPECT_FALSE(Ia().rulersRepaintRequested);
}

TEST_F(DispatchTest, CutlinePlacingMovesStartAndEnd) {
  Start();
  RoutingParams& p = S().doc.routing;
  // Fixes the starting point: no paneling, with start and end both at the top left. Placing
  // cutlines then has to move both, the start to the bottom left and the end to the bottom right.
  p.SetFlag(LayoutFlags::kPaneling, 0);
  p.SetFlag(LayoutFlags::kStart, kTopLeft);
  p.SetFlag(LayoutFlags::kEnd, kTopLeft);
  Key("H");
  EXPECT_EQ(Ia().state, state::kPlacingCutlines);
  EXPECT_EQ(Ia().cursor, ArtCursor::kCutline);
  EXPECT_EQ(p.Flag(LayoutFlags::kStart), kBottomLeft);
  EXPECT_EQ(p.Flag(LayoutFlags::kEnd), kBottomRight);
  EXPECT_TRUE(Ia().rulersRepaintRequested);
  EXPECT_TRUE(Ia().windowRepaintRequested) << "the end moved to the bottom right";
  EXPECT_TRUE(Sh().menu.IsChecked(cmd::kHorizontalCutline));
  // While cutlines are being placed other tools are refused, so Z changes nothing and only H again
  // leaves the state.
  Key("Z");
  EXPECT_EQ(Ia().state, state::kPlacingCutlines);
  Key("H");
  EXPECT_EQ(Ia().state, state::kSelect);
  EXPECT_FALSE(Sh().menu.IsChecked(cmd::kHorizontalCutline));
}

TEST_F(DispatchTest, MenuOpeningRules) {
  Start();
  SelectFirstShape();
  Run(cmd::kDelete);
  // Set wrong on purpose: opening the menu has to work the entry out again from the document,
  // which the delete has changed.
  Sh().menu.Enable(cmd::kSave, false);
  OnMenuOpened(S(), MainMenu::kFile);
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kSave));

  Sh().menu.SetPaste(true);
  OnMenuOpened(S(), MainMenu::kEdit);
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kPaste)) << "the clipboard is empty";
  Run(cmd::kSelectAll);
  Run(cmd::kCopy);
  Sh().menu.SetPaste(false);
  OnMenuOpened(S(), MainMenu::kEdit);
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kPaste));

  RoutingParams& p = S().doc.routing;
  // Start and end need a single panel and no repeats. With in-place repeats on, inPlaceRepeats is
  // the count that matters: 2 by 2 with a count of 1 stays enabled, while 1 by 1 with a count of 2
  // is greyed. With the option off that count is ignored and xrep and yrep decide.
  struct Case {
    uint16_t columns, rows, xrep, yrep, inPlaceCount;
    bool inPlace;
    bool enabled;
  } const cases[] = {
      {1, 1, 1, 1, 1, false, true},  {2, 1, 1, 1, 1, false, false}, {1, 2, 1, 1, 1, false, false},
      {1, 1, 2, 1, 1, false, false}, {1, 1, 1, 2, 1, false, false}, {1, 1, 2, 2, 1, true, true},
      {1, 1, 1, 1, 2, true, false},  {1, 1, 1, 1, 2, false, true},
  };
  for (const Case& c : cases) {
    p.verticalPanels = c.columns;
    p.horizontalPanels = c.rows;
    p.xrep = c.xrep;
    p.yrep = c.yrep;
    p.inPlaceRepeats = c.inPlaceCount;
    p.SetOption(JobOutputBits::kInPlaceRepeats, c.inPlace ? 1u : 0u);
    OnMenuOpened(S(), MainMenu::kSetup);
    EXPECT_EQ(Sh().menu.IsEnabled(cmd::kStartEndPosition), c.enabled)
        << c.columns << "x" << c.rows << " rep " << c.xrep << "x" << c.yrep << " in place " << c.inPlace;
  }
}

TEST_F(DispatchTest, MenuBarActivation) {
  Start();
  RoutingParams& p = S().doc.routing;
  // Activating the bar looks at the panels, so two columns grey the entry and one column frees it
  // again.
  p.verticalPanels = 2;
  OnMenuBarActivated(S());
  EXPECT_FALSE(Sh().menu.IsEnabled(cmd::kStartEndPosition));
  p.verticalPanels = 1;
  p.xrep = 3;  // repeats are the Setup menu's business, not the bar's
  OnMenuBarActivated(S());
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kStartEndPosition));
  // Before the first document nothing changes.
  Ia().state = state::kBeforeFirstDocument;
  // Two columns would grey the entry if a document were open. It stays enabled from the step
  // before, which shows that the state is checked first.
  p.verticalPanels = 2;
  OnMenuBarActivated(S());
  EXPECT_TRUE(Sh().menu.IsEnabled(cmd::kStartEndPosition));

  Ia().state = state::kZoom;
  EXPECT_EQ(CursorOnActivation(S(), true), ArtCursor::kZoom);
  EXPECT_EQ(CursorOnActivation(S(), false), ArtCursor::kArrow);
  Ia().state = state::kMovingCutline;
  // Activation does not simply restore the tool's working cursor: moving a cutline gives kCutline,
  // not kMoveCutline, and the move tool gives the select pointer. An inactive window gets the
  // arrow.
  EXPECT_EQ(CursorOnActivation(S(), true), ArtCursor::kCutline);
  Ia().state = state::kMove;
  EXPECT_EQ(CursorOnActivation(S(), true), ArtCursor::kPointerSelect);
}

TEST_F(DispatchTest, UseMaterialTogglesItsMark) {
  Start();
  // The starting value comes from the document and is not assumed, so the test checks that one run
  // flips it, with the menu mark following, and that a second run brings it back.
  const bool before = S().doc.useMaterial;
  Run(cmd::kUseMaterial);
  EXPECT_NE(S().doc.useMaterial, before);
  EXPECT_EQ(Sh().menu.IsChecked(cmd::kUseMaterial), S().doc.useMaterial);
  Run(cmd::kUseMaterial);
  EXPECT_EQ(S().doc.useMaterial, before);
}

}  // namespace
}  // namespace orv
