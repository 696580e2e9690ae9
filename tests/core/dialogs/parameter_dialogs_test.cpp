#include "dialogs/parameter_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/session.h"
#include "base/ini_file.h"
#include "model/object_lists.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using orv::testing::RecordingServices;
using orv::testing::TempDir;
using F = ParamField;
using R = ParamDialogResult;

constexpr int kAllKinds[] = {tp::KIND_ENGRAVE, tp::KIND_MALE, tp::KIND_FEMALE, tp::KIND_CLEANOUT,
                             tp::KIND_DRILL};

class ParameterDialogTest : public ::testing::Test {
 protected:
  // A router of 600 in/min feed and 200 in/min plunge; tools V-Bit 0.25 and Flat 0.5.
  Session& Start(const std::string& sections = "", bool metric = false) {
    std::ofstream(tmp_ / "Orvane.ini") << "[Tools]\nNoOfTools=2\n1=V-Bit,0.25\n2=Flat,0.5\n" << sections;
    session_ = std::make_unique<Session>(services_, ConfigPathsFor(tmp_.Path()));
    Session& s = *session_;
    s.settings.metric = metric;
    s.settings.unitsFactor = 25.4;
    RouterEntry r;
    r.name = "R";
    r.maxFeed = 600;
    r.maxPlunge = 200;
    s.settings.routers.entries = {r};
    EXPECT_TRUE(ResetObjectLists(s.doc.lists));
    return s;
  }
  ParameterDialog Default(int kind) {
    auto d = ParameterDialog::OpenDefault(session_->services, *session_, kind);
    EXPECT_TRUE(d);
    return *d;
  }
  ObjectHandle Group(const ToolpathParams& p) {
    ObjectLists& l = session_->doc.lists;
    const ObjectHandle g = NewGroup(l, kGroupList);
    EXPECT_NE(g, 0);
    std::copy(p.bytes.begin(), p.bytes.end(), l.heap.Data(g));
    return g;
  }
  ToolpathParams GroupRecord(ObjectHandle g) {
    return ToolpathParams::FromBytes(session_->doc.lists.heap.Bytes(g));
  }
  std::string ProgramFile() const {
    std::ifstream in(session_->paths.programIni);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Presses Generate, which must take the values: the run's parameters.
  static ToolpathParams Generated(ParameterDialog& d, const ToolpathParams& laidOver = {}) {
    const ParamDialogOutcome outcome = d.Generate(laidOver);
    EXPECT_EQ(outcome.result, R::kGenerate);
    EXPECT_TRUE(outcome.params);
    return outcome.params.value_or(ToolpathParams{});
  }
  // Types a text and leaves the field.
  static FieldCheck Type(ParameterDialog& d, F f, const std::string& text) {
    d.SetFieldText(f, text);
    return d.Check(f);
  }

  TempDir tmp_;
  RecordingServices services_;
  std::unique_ptr<Session> session_;
};

TEST_F(ParameterDialogTest, SliderRangesFollowTheRouterInBothUnits) {
  struct Case {
    bool metric;
    SliderRange feed;
    SliderRange plunge;
  } cases[] = {{false, {60, 600}, {20, 200}}, {true, {25, 254}, {8, 85}}};
  for (const Case& c : cases) {
    Start("", c.metric);
    ParameterDialog d = Default(tp::KIND_MALE);
    for (ParamSlider sl : {ParamSlider::kBasicFeed, ParamSlider::kFinishFeed}) {
      EXPECT_EQ(d.Range(sl).min, c.feed.min);
      EXPECT_EQ(d.Range(sl).max, c.feed.max);
    }
    EXPECT_EQ(d.Range(ParamSlider::kFinishPlunge).min, c.plunge.min);
    EXPECT_EQ(d.Range(ParamSlider::kFinishPlunge).max, c.plunge.max);
    EXPECT_EQ(d.GroupText(1145), c.metric ? "&Feed (mm/sec):" : "&Feed (in/min):");
  }
}

TEST_F(ParameterDialogTest, OpeningClampsSpeedsToTheRouter) {
  Start("[EngraveInfo]\nBasicTravelspeed=10\nBasicPlungespeed=900\n");
  ParameterDialog d = Default(tp::KIND_ENGRAVE);
  EXPECT_EQ(d.Caption(), "Default Engraving Info");
  EXPECT_FALSE(d.DeleteShown());
  EXPECT_EQ(d.Accepted().BasicTravelSpeed(), 60.0);
  EXPECT_EQ(d.Accepted().BasicPlungeSpeed(), 200.0);
  EXPECT_EQ(d.FieldText(F::kBasicFeed), "  60");
  EXPECT_EQ(d.Position(ParamSlider::kBasicFeed), 60);
  EXPECT_EQ(d.FieldText(F::kBasicPlunge), " 200");

  // In current mode the clamp lands in the run's record and survives Cancel.
  ToolpathParams run;
  run.SetKind(tp::KIND_MALE);
  run.SetBasicTravelSpeed(900);
  run.SetFinishTravelSpeed(10);
  run.SetFinishPlungeSpeed(150);
  run.SetTotalDepth(0.5);
  const ObjectHandle g = Group(run);
  auto current = ParameterDialog::OpenCurrent(session_->doc, session_->services, *session_, g);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->Caption(), "Current Male Info");
  EXPECT_TRUE(current->DeleteShown());
  EXPECT_EQ(current->Cancel(), R::kCancel);
  const ToolpathParams after = GroupRecord(g);
  EXPECT_EQ(after.BasicTravelSpeed(), 600.0);
  EXPECT_EQ(after.BasicPlungeSpeed(), 20.0);
  EXPECT_EQ(after.FinishTravelSpeed(), 60.0);
  EXPECT_EQ(after.FinishPlungeSpeed(), 150.0);
  EXPECT_EQ(after.TotalDepth(), 0.5);
  EXPECT_EQ(ParameterDialog::OpenCurrent(session_->doc, session_->services, *session_, 0), std::nullopt);
}

TEST_F(ParameterDialogTest, TotalDepthIsReplacedAndBlocksTheFirstGenerate) {
  Start("[EngraveInfo]\nTotalDepth=0.25\nDepthPerPass=0.1\n");
  ParameterDialog d = Default(tp::KIND_ENGRAVE);
  EXPECT_EQ(Type(d, F::kTotalDepth, "6"), FieldCheck::kReplaced);
  EXPECT_EQ(d.FieldText(F::kTotalDepth), "5.000");

  d.SetFieldText(F::kTotalDepth, "6");  // still in the field when Enter is pressed
  const ParamDialogOutcome held = d.Generate();
  EXPECT_EQ(held.result, R::kOpen);
  EXPECT_EQ(d.FieldText(F::kTotalDepth), "5.000");
  EXPECT_FALSE(held.params);
  EXPECT_EQ(Generated(d).TotalDepth(), 5.0);
  EXPECT_TRUE(services_.log.empty());  // replacements make no sound

  // A smaller total pulls the depth per pass down with it.
  Type(d, F::kDepthPerPass, "0.5");
  EXPECT_EQ(Type(d, F::kTotalDepth, "0.25"), FieldCheck::kReplaced);
  EXPECT_EQ(d.FieldText(F::kDepthPerPass), "0.250");
  EXPECT_EQ(d.Accepted().DepthPerPass(), 0.25);
}

TEST_F(ParameterDialogTest, DepthPerPassIsBoundedByFiveThenByTheTotalInEveryKind) {
  for (int kind : kAllKinds) {
    Start();
    ParameterDialog d = Default(kind);
    Type(d, F::kTotalDepth, "0.25");
    EXPECT_EQ(Type(d, F::kDepthPerPass, "-0.1"), FieldCheck::kReplaced) << kind;
    EXPECT_EQ(d.FieldText(F::kDepthPerPass), "0.250") << kind;
    EXPECT_EQ(Type(d, F::kDepthPerPass, "0.1"), FieldCheck::kPassed) << kind;
  }
}

TEST_F(ParameterDialogTest, TypedDepthsAreCheckedAgainstEachOtherNotAgainstTheSavedOnes) {
  // The saved depth per pass is above the new total depth; the one typed
  // with it is below and must be kept.
  Start("[EngraveInfo]\nTotalDepth=1\nDepthPerPass=0.5\n");
  ParameterDialog d = Default(tp::KIND_ENGRAVE);
  d.SetFieldText(F::kTotalDepth, "0.25");
  d.SetFieldText(F::kDepthPerPass, "0.125");
  const ToolpathParams run = Generated(d);
  EXPECT_EQ(run.TotalDepth(), 0.25);
  EXPECT_EQ(run.DepthPerPass(), 0.125);
  EXPECT_EQ(d.FieldText(F::kDepthPerPass), "0.125");

  // A typed depth per pass above the typed total is still brought down.
  d.SetFieldText(F::kDepthPerPass, "0.5");
  EXPECT_EQ(d.Generate().result, R::kOpen);
  EXPECT_EQ(d.FieldText(F::kDepthPerPass), "0.250");
}

TEST_F(ParameterDialogTest, ADepthWithoutDepthPerPassIsCutInOnePassOnlyWhenTheUserSaysSo) {
  const struct {
    int kind;
    const char* run;
  } cases[] = {{tp::KIND_ENGRAVE, "engraving"},
               {tp::KIND_MALE, "male cut"},
               {tp::KIND_FEMALE, "female cut"},
               {tp::KIND_CLEANOUT, "cleanout"},
               {tp::KIND_DRILL, "drilling"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    Start();
    ParameterDialog d = Default(c.kind);
    d.ChooseBasicTool(1);
    d.SetFieldText(F::kTotalDepth, "0.75");
    services_.answers = {Answer::kNo};
    const ParamDialogOutcome held = d.Generate();
    EXPECT_EQ(held.result, R::kOpen);
    ASSERT_EQ(services_.Numbers(), (std::vector<int>{kOnePassQuestion}));
    EXPECT_EQ(services_.boxes[0].request.text,
              std::string("The ") + c.run +
                  " with Flat has no depth per pass.\r\nCut its whole depth (0.750) in a single pass?");
    EXPECT_EQ(services_.boxes[0].request.style.buttons, Buttons::kYesNo);
    EXPECT_EQ(d.FocusRequest(), F::kDepthPerPass);
    EXPECT_FALSE(held.params);  // nothing written

    services_.answers = {Answer::kYes};
    const ToolpathParams run = Generated(d);
    EXPECT_EQ(run.TotalDepth(), 0.75);
    EXPECT_EQ(run.DepthPerPass(), 0.75);  // the run says what it cuts
    EXPECT_EQ(d.FieldText(F::kDepthPerPass), "0.750");
    services_.boxes.clear();
  }

  // No depth at all, or a depth per pass: nothing to ask.
  Start();
  ParameterDialog d = Default(tp::KIND_ENGRAVE);
  EXPECT_EQ(d.Generate().result, R::kGenerate);
  d.SetFieldText(F::kTotalDepth, "0.75");
  d.SetFieldText(F::kDepthPerPass, "0.25");
  EXPECT_EQ(d.Generate().result, R::kGenerate);
  EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(ParameterDialogTest, CleanoutGenerateTakesTheOverlapAndSafetyDistanceTyped) {
  Start("[CleanoutInfo]\nOverlap=10\nSafetyDistance=10\n");
  ParameterDialog d = Default(tp::KIND_CLEANOUT);
  d.SetFieldText(F::kOverlap, "25");
  d.SetFieldText(F::kSafetyDistance, "5");
  const ToolpathParams run = Generated(d);
  EXPECT_EQ(run.Overlap(), 25);
  EXPECT_EQ(run.SafetyDistance(), 5);
  d.SetFieldText(F::kSafetyDistance, "5%");
  EXPECT_EQ(d.Generate().result, R::kOpen);
  EXPECT_EQ(d.FocusRequest(), F::kSafetyDistance);
}

TEST_F(ParameterDialogTest, AmountAndShoulderReplacements) {
  Start("[MaleInfo]\nFinishCut=1\nInlay=1\nTotalDepth=0.25\nBasicToolSize=0.25\nBasicToolDesc=V-Bit\n");
  ParameterDialog d = Default(tp::KIND_MALE);
  ASSERT_EQ(d.BasicTool(), 0u);
  struct Case {
    F field;
    const char* typed;
    FieldCheck result;
    const char* shown;
  } cases[] = {
      {F::kWebAmount, "0.2", FieldCheck::kReplaced, "0.125"},
      {F::kWebAmount, "0.125", FieldCheck::kPassed, "0.125"},
      {F::kLipHeight, "0.25", FieldCheck::kReplaced, "0.125"},  // not below the total depth
      {F::kLipHeight, "0.249", FieldCheck::kPassed, "0.249"},
      {F::kFinishAmount, "0.2", FieldCheck::kReplaced, "0.125"},  // half the basic tool
      {F::kFinishAmount, "-1", FieldCheck::kReplaced, "0.125"},
      {F::kLipWidth, "0.3", FieldCheck::kReplaced, "0.250"},
      {F::kGap, "-7", FieldCheck::kPassed, "-7"},
      {F::kTotalDepth, "abc", FieldCheck::kNotANumber, "abc"},
      {F::kWebAmount, "", FieldCheck::kEmpty, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Type(d, c.field, c.typed), c.result) << static_cast<int>(c.field) << " " << c.typed;
    EXPECT_EQ(d.FieldText(c.field), c.shown) << static_cast<int>(c.field) << " " << c.typed;
  }
  EXPECT_EQ(services_.log, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(d.FocusRequest(), F::kTotalDepth);
}

TEST_F(ParameterDialogTest, ToolDependentChecksWithoutAChosenToolKeepOnlyTheLowerBound) {
  Start("[MaleInfo]\nFinishCut=1\nInlay=1\nTotalDepth=1\n");
  ParameterDialog d = Default(tp::KIND_MALE);
  ASSERT_FALSE(d.BasicTool());
  EXPECT_EQ(Type(d, F::kFinishAmount, "0.3"), FieldCheck::kPassed);
  EXPECT_EQ(Type(d, F::kLipWidth, "-0.1"), FieldCheck::kReplaced);
  EXPECT_EQ(d.FieldText(F::kLipWidth), "0.000");
  d.ChooseBasicTool(0);
  EXPECT_EQ(Type(d, F::kFinishAmount, "0.3"), FieldCheck::kReplaced);
}

TEST_F(ParameterDialogTest, ASpeedOutOfRangeGoesToTheSliderEnd) {
  Start();
  ParameterDialog d = Default(tp::KIND_CLEANOUT);
  EXPECT_EQ(Type(d, F::kBasicFeed, "1000"), FieldCheck::kReplaced);
  EXPECT_EQ(d.FieldText(F::kBasicFeed), " 600");
  EXPECT_EQ(d.Position(ParamSlider::kBasicFeed), 600);
  EXPECT_EQ(d.Accepted().BasicTravelSpeed(), 600.0);
  EXPECT_EQ(Type(d, F::kBasicPlunge, "1.5"), FieldCheck::kNotANumber);
  EXPECT_EQ(Type(d, F::kBasicPlunge, "150"), FieldCheck::kPassed);
  EXPECT_EQ(d.FieldText(F::kBasicPlunge), " 150");

  d.MoveSlider(ParamSlider::kBasicPlunge, 42);
  EXPECT_EQ(d.FieldText(F::kBasicPlunge), " 42");  // plunge sliders write "%3d"
  EXPECT_EQ(d.Accepted().BasicPlungeSpeed(), 42.0);
}

TEST_F(ParameterDialogTest, MetricSpeedsAreTakenPerSecond) {
  Start("", true);
  ParameterDialog d = Default(tp::KIND_ENGRAVE);
  EXPECT_EQ(Type(d, F::kBasicFeed, "127"), FieldCheck::kPassed);
  EXPECT_DOUBLE_EQ(d.Accepted().BasicTravelSpeed(), 300.0);
  EXPECT_EQ(Type(d, F::kTotalDepth, "12.7"), FieldCheck::kPassed);
  EXPECT_DOUBLE_EQ(d.Accepted().TotalDepth(), 0.5);
}

TEST_F(ParameterDialogTest, DwellTimeIsHeldWithinTheLimits) {
  Start("[DrillInfo]\nMinDwellTime=0.5\nMaxDwellTime=2\n");
  ParameterDialog d = Default(tp::KIND_DRILL);
  EXPECT_FALSE(d.HasField(F::kBasicFeed));
  EXPECT_EQ(Type(d, F::kDwellTime, "0.1"), FieldCheck::kReplaced);
  EXPECT_EQ(d.FieldText(F::kDwellTime), "0.500");
  EXPECT_EQ(Type(d, F::kDwellTime, "1"), FieldCheck::kPassed);
  EXPECT_EQ(d.FieldText(F::kDwellTime), "1.000");
}

TEST_F(ParameterDialogTest, ToolsAreFoundByExactMatchAndCopiedOnlyWhenChosen) {
  Start();
  ToolpathParams run;
  run.SetKind(tp::KIND_ENGRAVE);
  run.SetBasicTool({"v-bit", 0.25});
  run.SetBasicTravelSpeed(300);
  run.SetBasicPlungeSpeed(100);
  const ObjectHandle g = Group(run);
  auto d = ParameterDialog::OpenCurrent(session_->doc, session_->services, *session_, g);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->BasicTool());
  EXPECT_EQ(d->ToolLine(1), "0.500: Flat");
  EXPECT_EQ(Generated(*d).BasicTool(), (ToolEntry{}));  // a clean record, none chosen

  ParameterDialog def = Default(tp::KIND_ENGRAVE);
  ToolpathParams last;
  last.SetBasicTool({"Previous", 0.1});
  EXPECT_EQ(Generated(def, last).BasicTool(), (ToolEntry{"Previous", 0.1}));
  def.ChooseBasicTool(1);
  const ToolpathParams chosen = Generated(def, last);
  EXPECT_EQ(chosen.BasicTool(), (ToolEntry{"Flat", 0.5}));
  EXPECT_EQ(chosen.Kind(), tp::KIND_ENGRAVE);
}

TEST_F(ParameterDialogTest, UncheckedFinishCutHidesAndSkipsButStillWrites) {
  Start(
      "[FemaleInfo]\nFinishCut=1\nTotalDepth=0.5\nDepthPerPass=0.25\nWebAmount=0.1\nFinishTravelspeed=300\n");
  ParameterDialog d = Default(tp::KIND_FEMALE);
  EXPECT_TRUE(d.FinishControlsShown());
  d.Click(ParamCheckBox::kFinishCut);
  EXPECT_FALSE(d.FinishControlsShown());
  d.SetFieldText(F::kWebAmount, "junk");  // not checked while hidden
  d.Click(ParamCheckBox::kClimbMilling);
  ToolpathParams last;
  last.SetDwellTime(4);
  const ToolpathParams g = Generated(d, last);
  EXPECT_EQ(g.Kind(), tp::KIND_FEMALE);
  EXPECT_FALSE(g.FinishCut());
  EXPECT_TRUE(g.ReverseCut());
  EXPECT_EQ(g.WebAmount(), 0.1);
  EXPECT_EQ(g.FinishTravelSpeed(), 300.0);
  EXPECT_EQ(g.DwellTime(), 4.0);  // not a Female field
  EXPECT_TRUE(services_.log.empty());
}

TEST_F(ParameterDialogTest, CleanoutDirectionOnlyFromACheckedRadioButton) {
  Start("[CleanoutInfo]\nDirection=2\nOverlap=30\n");
  ParameterDialog d = Default(tp::KIND_CLEANOUT);
  EXPECT_EQ(d.CheckedDirection(), 0);
  EXPECT_EQ(d.FieldText(F::kOverlap), "30");
  ToolpathParams last;
  last.SetDirection(kDirectionVertical);
  const ToolpathParams run = Generated(d, last);
  EXPECT_EQ(run.Direction(), kDirectionVertical);
  EXPECT_EQ(run.Overlap(), 30);

  d.ChooseDirection(kDirectionHorizontal);
  EXPECT_EQ(Generated(d).Direction(), kDirectionHorizontal);
}

TEST_F(ParameterDialogTest, PreferenceSavesTheDefaultsOnlyWhenConfirmed) {
  Start("[CleanoutInfo]\nDirection=2\nFinishToolDesc=Kept\n");
  ParameterDialog d = Default(tp::KIND_CLEANOUT);
  Type(d, F::kTotalDepth, "0.4");
  const std::string before = ProgramFile();
  services_.answers = {Answer::kCancel};
  EXPECT_FALSE(d.Preference());
  EXPECT_EQ(ProgramFile(), before);
  EXPECT_TRUE(d.Preference());
  ASSERT_EQ(services_.Numbers(), (std::vector<int>{2011, 2011}));
  EXPECT_EQ(services_.boxes[0].request.caption, "Orvane - Save Preference");
  IniFile saved(session_->paths.programIni);
  EXPECT_EQ(saved.ReadString("CleanoutInfo", "TotalDepth", ""), "0.400000");
  EXPECT_EQ(saved.ReadString("CleanoutInfo", "Direction", ""), "2");
  EXPECT_EQ(saved.ReadString("CleanoutInfo", "FinishToolDesc", ""), "Kept");

  // A failing check stops the press before the question.
  d.SetFieldText(F::kTotalDepth, "");
  EXPECT_FALSE(d.Preference());
  EXPECT_EQ(services_.boxes.size(), 2u);
}

TEST_F(ParameterDialogTest, PreferenceFromARunKeepsTheSavedToolWhenNoneIsChosen) {
  Start("[DrillInfo]\nBasicToolSize=0.5\nBasicToolDesc=Flat\nDwellTime=1\n");
  ToolpathParams run;
  run.SetKind(tp::KIND_DRILL);
  run.SetBasicTool({"Gone", 0.3});
  run.SetTotalDepth(0.2);
  run.SetBasicPlungeSpeed(100);
  run.SetDwellTime(2);
  auto d = ParameterDialog::OpenCurrent(session_->doc, session_->services, *session_, Group(run));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Preference());
  IniFile saved(session_->paths.programIni);
  EXPECT_EQ(saved.ReadString("DrillInfo", "BasicToolDesc", ""), "Flat");
  EXPECT_EQ(saved.ReadString("DrillInfo", "TotalDepth", ""), "0.200000");
  EXPECT_EQ(saved.ReadString("DrillInfo", "DwellTime", ""), "2.000000");
  EXPECT_EQ(d->Delete(), R::kDelete);
  EXPECT_EQ(Default(tp::KIND_DRILL).Delete(), R::kOpen);
}

}  // namespace
}  // namespace orv
