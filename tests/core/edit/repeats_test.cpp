/*
 * These tests drive the repeat command at two levels: RepeatSelection called directly with ready
 * settings, and RepeatsDialog fed with typed texts as a user would enter them. Settings flow from
 * the ini keys or from keptRepeats into the dialog, through its field checks, and on a confirmed
 * Repeat back into keptRepeats and into the grid of copies. Shapes, groups, the shell and the
 * faked services all live in the shared fixture, so a test places its shapes before it repeats or
 * opens a dialog.
 */
#include "edit/repeats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/ini_file.h"
#include "dialogs/repeats_dialog.h"
#include "edit/editing.h"
#include "edit_fixture.h"

namespace orv {
namespace {

using testing::EditTest;
using testing::Handles;
using F = RepeatsField;

class RepeatsTest : public EditTest {
 protected:
  // Values are in inches, and the tests expect 1000 world units for each. With gap set they are
  // the space between boxes, otherwise the distance from origin to origin.
  RepeatSettings Grid(uint16_t x, uint16_t y, bool gap, double xv, double yv) {
    RepeatSettings r;
    r.xRepeats = x;
    r.yRepeats = y;
    r.flags = gap ? kRepeatGapMode : 0;
    r.xValueInches = xv;
    r.yValueInches = yv;
    return r;
  }
  // The user types into a field and leaves it.
  bool Type(RepeatsDialog& d, F f, const std::string& text) {
    d.SetFieldText(f, text);
    return d.Check(f);
  }
  std::string ProgramFile() {
    std::ifstream in(S().paths.programIni);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(RepeatsTest, TwoByThreeGivesSixCopiesAndUndoGivesOne) {
  const ObjectHandle a = Shape(0, 0);
  const ObjectHandle g = Group({a});
  const ObjectHandle p = Path(a, g);
  ASSERT_TRUE(RepeatSelection(S().doc, S().shell, S().services, Grid(2, 3, false, 2.0, 1.5)));

  const Handles shapes = Live(kDesignList);
  const Handles paths = Live(kPathList);
  ASSERT_EQ(shapes.size(), 6u);
  ASSERT_EQ(paths.size(), 6u);
  // Copies come column by column, with y running fastest: k = 4 gives i = 1 and j = 1, so that
  // copy's box starts at (2000, 1500). The same index pairs a path with its shape, and Source()
  // must name the copy, not the original.
  for (size_t k = 0; k < 6; ++k) {
    const int32_t i = static_cast<int32_t>(k / 3), j = static_cast<int32_t>(k % 3);
    EXPECT_EQ(Box(shapes[k]).minX, 2000 * i);
    EXPECT_EQ(Box(shapes[k]).minY, 1500 * j);
    EXPECT_EQ(Rec(paths[k]).Source(), shapes[k]);
    EXPECT_FALSE(Has(shapes[k], OF_SELECTED));
    EXPECT_FALSE(Has(paths[k], OF_SELECTED));
  }
  // The group still lists the original a in front of the live shapes. Undo relies on that
  // membership coming back to just a.
  Handles expected{a};
  expected.insert(expected.end(), shapes.begin(), shapes.end());
  EXPECT_EQ(Members(g), expected);
  EXPECT_EQ(S().shell.lastUndoableCommand, cmd::kRepeat);
  EXPECT_EQ(S().shell.documentChanged, 1);

  ASSERT_TRUE(UndoCommand(S().doc, S().shell, S().services));
  EXPECT_EQ(List(kDesignList), (Handles{a}));
  EXPECT_EQ(List(kPathList), (Handles{p}));
  EXPECT_EQ(Members(g), (Handles{a}));
  // The change counter went to 1 with the repeat, and undo has to take it back to 0 so that the
  // document counts as unchanged.
  EXPECT_EQ(S().shell.documentChanged, 0);
}

// Steps with a 1000-unit shape whose path reaches 100 units beyond it: the
// gap is between the boxes of everything copied.
TEST_F(RepeatsTest, StepsOfGapAndDistanceModes) {
  struct Case {
    bool gap;
    double xValue, yValue;
    int32_t stepX, stepY;
  };
  const Case cases[] = {
      {true, 0, 0, 1200, 1200},         // edge to edge
      {true, 0.25, 0.003, 1450, 1203},  // box plus gap
      {false, 0.5, 3.0, 500, 3000},     // origin to origin, overlapping
  };
  for (const Case& c : cases) {
    // Starts again from a fresh document for this case. Without it the copies of the previous case
    // would still be there and the count of six paths would fail.
    SetUp();
    const ObjectHandle a = Shape(333, 777);
    Path(a, Group({a}));
    ASSERT_TRUE(RepeatSelection(S().doc, S().shell, S().services, Grid(3, 2, c.gap, c.xValue, c.yValue)));
    const Handles paths = Live(kPathList);
    ASSERT_EQ(paths.size(), 6u);
    // With three columns of two rows, paths[0] and paths[1] are the first column, paths[2] starts
    // the second and paths[4] the third. In the second case the box is 1200 wide and the gap 250,
    // so paths[2] lies 1450 and paths[4] 2900 from the first.
    const WorldBox first = Box(paths[0]);
    EXPECT_EQ(Box(paths[2]).minX - first.minX, 1 * c.stepX);
    EXPECT_EQ(Box(paths[4]).minX - first.minX, 2 * c.stepX);
    EXPECT_EQ(Box(paths[1]).minY - first.minY, c.stepY);
    // At gap 0 neighbouring boxes share an edge: the second column starts exactly where the first
    // ends.
    if (c.gap && c.xValue == 0) {
      EXPECT_EQ(Box(paths[2]).minX, first.maxX);
    }
  }
}

TEST_F(RepeatsTest, SelectionOf500RefusesTwoRepeatsAndOf1000IsTooMany) {
  for (int i = 0; i < 500; ++i) Shape(i * 10, 0);
  // Kept settings are checked against the present selection too. They would give 1000 copies, and
  // the total has to stay below 1000, so the dialog opens with one repeat instead of two.
  S().keptRepeats = Grid(2, 1, true, 0, 0);
  {
    RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
    EXPECT_EQ(d.Result(), RepeatsResult::kOpen);
    EXPECT_EQ(d.FieldText(F::kXRepeats), "1");  // 500 x 2 x 1 reached 1000
    EXPECT_FALSE(Type(d, F::kXRepeats, "2"));
    EXPECT_EQ(d.FieldText(F::kXRepeats), "1");
    EXPECT_EQ(d.FocusRequest(), F::kXRepeats);
    EXPECT_EQ(d.SelectAllRequest(), F::kXRepeats);
    EXPECT_EQ(services.log.back(), "beep");
    // RepeatSelection enforces the limit itself, without help from the dialog. Both refusals stay
    // quiet apart from the beep: no message box appears.
    EXPECT_FALSE(RepeatSelection(S().doc, S().shell, S().services, Grid(2, 1, true, 0, 0)));
    EXPECT_EQ(Live(kDesignList).size(), 500u);
    EXPECT_TRUE(services.boxes.empty());
  }
  // With 1000 shapes even a single repeat reaches the limit, so the dialog ends as cancelled while
  // it is being constructed and explains itself in a box.
  for (int i = 0; i < 500; ++i) Shape(i * 10, 5000);
  RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
  EXPECT_EQ(d.Result(), RepeatsResult::kCancel);
  ASSERT_EQ(services.Numbers(), (std::vector<int>{2013}));
  EXPECT_EQ(services.boxes[0].request.text, "Too many shapes selected\r\n Try again with fewer shapes\n");
}

TEST_F(RepeatsTest, FieldChecks) {
  Shape(0, 0);
  Shape(0, 2000);
  RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
  struct Case {
    F field;
    const char* text;
    bool ok;
  };
  // The cases share one dialog, so their order matters. The accepted 3 stays in force after "0"
  // and "1.5" are refused, and makes 2 x 3 x 166 = 996 the largest total that passes. A tiny
  // negative value is taken, while -0.5 is not.
  const Case cases[] = {
      {F::kXRepeats, "3", true},        {F::kXRepeats, "0", false},   {F::kXRepeats, "1.5", false},
      {F::kYRepeats, "166", true},      {F::kYRepeats, "167", false},  // 2 x 3 x 167 = 1002
      {F::kXValue, "0.125", true},      {F::kXValue, "-0.5", false},  {F::kXValue, "1e3", false},
      {F::kYValue, "-0.0000005", true}, {F::kYValue, "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Type(d, c.field, c.text), c.ok) << c.text;
  EXPECT_EQ(d.Settings().xRepeats, 3);
  EXPECT_EQ(d.Settings().yRepeats, 166);
  EXPECT_DOUBLE_EQ(d.Settings().xValueInches, 0.125);
}

TEST_F(RepeatsTest, AcceptedValuesAreShownInTheDialogsFormats) {
  Shape(0, 0);
  struct Case {
    bool metric;
    F field;
    const char* typed;
    const char* shown;
  };
  // Counts lose leading zeros and a plus sign. Distances are shown with three decimals in inches
  // and two in millimetres.
  const Case cases[] = {
      {false, F::kXRepeats, "007", "7"},   {false, F::kYRepeats, "+3", "3"},
      {false, F::kXValue, "0.5", "0.500"}, {false, F::kYValue, "2", "2.000"},
      {true, F::kXValue, "12.7", "12.70"}, {true, F::kYValue, ".5", "0.50"},
  };
  for (const Case& c : cases) {
    S().settings.metric = c.metric;
    S().settings.unitsFactor = 25.4;
    RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
    ASSERT_TRUE(Type(d, c.field, c.typed)) << c.typed;
    EXPECT_EQ(d.FieldText(c.field), c.shown) << c.typed;
  }
}

TEST_F(RepeatsTest, SwitchingModesKeepsTheCopiesWhereTheyWere) {
  const ObjectHandle a = Shape(0, 0);
  Path(a, Group({a}));  // the box is 1.2 inches each way
  RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
  ASSERT_TRUE(d.GapMode());
  ASSERT_TRUE(Type(d, F::kXValue, "0.3"));
  ASSERT_TRUE(Type(d, F::kYValue, "0"));
  // Changing the mode converts the values by the size of the box: a gap of 0.3 plus 1.2 inches of
  // box makes a distance of 1.5, and going back subtracts the 1.2 again. For y, 0.5 - 1.2 would be
  // -0.7, which becomes 0.
  d.ChooseRadio(kDistanceRadio);
  EXPECT_EQ(d.FieldText(F::kXValue), "1.500");
  EXPECT_EQ(d.Label(kXValueLabel), "X D&istance:");
  ASSERT_TRUE(Type(d, F::kYValue, "0.5"));  // closer than the box: the gap clamps at 0
  d.ChooseRadio(kGapRadio);
  EXPECT_EQ(d.FieldText(F::kXValue), "0.300");
  EXPECT_EQ(d.FieldText(F::kYValue), "0.000");
  EXPECT_EQ(d.Label(kYValueLabel), "Y Ga&p:");
}

TEST_F(RepeatsTest, SettingsComeFromTheKeysUntilTheDialogIsConfirmed) {
  std::ofstream(S().paths.programIni) << "[RepeatInfo]\ngap=0\ndiagonal=0\nxrepeats=4\nyrepeats=2\n"
                                         "xvalue=1.5\nyvalue=oops\nxvaluem=2.5\n";
  ASSERT_TRUE(S().prog.Reload());
  Shape(0, 0);
  {
    RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
    EXPECT_FALSE(d.GapMode());
    EXPECT_EQ(d.FieldText(F::kXRepeats), "4");
    EXPECT_EQ(d.FieldText(F::kXValue), "1.500");
    EXPECT_EQ(d.FieldText(F::kYValue), "0.100");  // not a number
    ASSERT_TRUE(Type(d, F::kXRepeats, "7"));
    EXPECT_EQ(d.Repeat(), RepeatsResult::kRepeat);
  }
  // The first dialog was confirmed, so its settings now take precedence over the keys. They are
  // held in inches, and switching to metric alters how they are shown: the xvaluem key with its
  // 2.5 plays no part.
  S().settings.metric = true;
  S().settings.unitsFactor = 25.4;
  RepeatsDialog d(S().doc, S().services, S(), S().keptRepeats, 0);
  EXPECT_EQ(d.FieldText(F::kXRepeats), "7");    // kept, not read again
  EXPECT_EQ(d.FieldText(F::kXValue), "38.10");  // 1.5 inches in millimetres
  ASSERT_TRUE(Type(d, F::kYValue, "12.70"));
  // The answer must be queued before Preferences() opens its box.
  services.answers = {Answer::kOk};
  ASSERT_TRUE(d.Preferences());
  EXPECT_EQ(services.boxes.back().request.caption, "Orvane - Save Preferences");
  const IniFile& ini = S().prog;
  // Reloading makes the checks below read what was really written to disk. The metric keys hold
  // inches as well: 12.70 typed in millimetres is stored as 0.5.
  ASSERT_TRUE(S().prog.Reload());
  EXPECT_EQ(ini.ReadString("RepeatInfo", "xrepeats", ""), "7");
  EXPECT_EQ(ini.ReadString("RepeatInfo", "gap", ""), "0");
  EXPECT_EQ(ini.ReadString("RepeatInfo", "yvaluem", ""), "0.5");
  EXPECT_EQ(ini.ReadString("RepeatInfo", "xvaluem", ""), "1.5");
  EXPECT_EQ(ini.ReadString("RepeatInfo", "xvalue", ""), "1.5");  // the inch key untouched
}

TEST_F(RepeatsTest, CancelAndOneByOneChangeNothingButTheSelection) {
  const ObjectHandle a = Shape(0, 0);
  for (bool pressCancel : {true, false}) {
    // The previous round cleared the selection, so the shape is selected again for this one.
    // Cancelling and a grid of one by one both report false and leave nothing to undo.
    Rec(a).Set(OF_SELECTED);
    const bool done =
        RepeatCommand(S().doc, S().shell, S().services, S(), S().keptRepeats, [&](RepeatsDialog& d) {
          if (pressCancel) return d.Cancel();
          d.SetFieldText(F::kXRepeats, "1");
          d.SetFieldText(F::kYRepeats, "1");
          return d.Repeat();
        });
    EXPECT_FALSE(done);
    EXPECT_EQ(List(kDesignList), (Handles{a}));
    EXPECT_FALSE(Has(a, OF_SELECTED));
    EXPECT_FALSE(S().shell.menu.IsEnabled(cmd::kUndo));
  }
  EXPECT_EQ(H().LiveCount(), 4u);  // the lists and the shape: the dialog's list was freed
}

TEST_F(RepeatsTest, CommandRunsTheDialogAndRepeats) {
  Shape(0, 0);
  const bool done =
      RepeatCommand(S().doc, S().shell, S().services, S(), S().keptRepeats, [&](RepeatsDialog& d) {
        // The texts are set without a separate Check(), so Repeat() has to take them from the
        // fields itself. Two by two then leaves four live shapes.
        d.SetFieldText(F::kXRepeats, "2");
        d.SetFieldText(F::kYRepeats, "2");
        return d.Repeat();
      });
  EXPECT_TRUE(done);
  EXPECT_EQ(Live(kDesignList).size(), 4u);
  EXPECT_EQ(S().shell.panelSelection, "All");
  EXPECT_TRUE(S().keptRepeats.has_value());
}

}  // namespace
}  // namespace orv
