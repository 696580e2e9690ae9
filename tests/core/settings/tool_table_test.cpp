/*
 * Follows a tool table from its text in the program INI file, through the edit and information
 * dialogs, to the merge of a job's tools. Start writes a real INI file and opens a new Session on
 * it, and the saving tests reread that file through a second IniFile, so they check what reached
 * the disk. The dialogs share the session's table and its current index. RecordingServices
 * collects beeps and message boxes, which lets refusals be checked without a user. Merge tests
 * need Start, then ResetObjectLists, before any group is added.
 */
#include "settings/tool_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/job_tools.h"
#include "app/session.h"
#include "base/ini_file.h"
#include "dialogs/tool_dialogs.h"
#include "model/object_lists.h"
#include "settings/toolpath_params.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using orv::testing::RecordingServices;
using orv::testing::TempDir;
using Field = ToolEditDialog::Field;
using End = ToolEditDialog::End;

// Keys count from 1 and entry i gets size i/100, so n=2 gives "1=T1,0.010000" and "2=T2,0.020000".
// A non-empty first replaces the whole value of entry 1, so it must carry its own comma and size.
std::string ToolsSection(size_t n, const std::string& first = "") {
  std::string s = "[Tools]\nNoOfTools=" + std::to_string(n) + "\n";
  for (size_t i = 1; i <= n; ++i) {
    const std::string value = i == 1 && !first.empty() ? first
                                                       : "T" + std::to_string(i) + "," +
                                                             std::to_string(0.01 * static_cast<double>(i));
    s += std::to_string(i) + "=" + value + "\n";
  }
  return s;
}

class ToolTableTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the Session opens it. A second call destroys the earlier session, and references
  // returned before then dangle.
  Session& Start(const std::string& programIni, bool metric = false) {
    std::ofstream(tmp_ / "Orvane.ini") << programIni;
    session_ = std::make_unique<Session>(services_, ConfigPathsFor(tmp_.Path()));
    session_->settings.metric = metric;
    // Millimetres per inch, set for inch display too.
    session_->settings.unitsFactor = 25.4;
    return *session_;
  }
  // Returns the whole text, so a test can compare it with an earlier copy and prove that nothing
  // was written.
  std::string ProgramFile() const {
    std::ifstream in(session_->paths.programIni);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Members are destroyed in reverse order: the session goes first, while the services it was
  // given and the directory holding its files still exist.
  TempDir tmp_;
  RecordingServices services_;
  std::unique_ptr<Session> session_;
};

TEST_F(ToolTableTest, ReadingCapsTheCountAndSplitsAtTheLastComma) {
  Session& s = Start(ToolsSection(35));
  ReadToolTable(s.prog, s.tools);
  // The file declares and holds 35 tools, but only the first 30 are taken, so T30 at index 29 is
  // the last.
  EXPECT_EQ(s.tools.count, 30u);
  EXPECT_EQ(s.tools.entries[29].description, "T30");
  EXPECT_FALSE(ToolInfoDialog(s.services, s, s.toolInfoCurrentIndex).AddEnabled());

  struct Case {
    const char* value;
    const char* description;
    double size;
  } cases[] = {
      {"Bit, 1/4,0.250000", "Bit, 1/4", 0.25},
      {"V-bit   ,0.125000", "V-bit", 0.125},
      {"Odd,1.5in", "Odd", 1.5},
      {"Odd,abc", "Odd", 0.0},
      {"No comma", "No comma", 0.0},
  };
  // Only the last comma separates the size, so "Bit, 1/4,0.250000" keeps the comma in its
  // description. Blanks before the comma are dropped, "1.5in" counts as 1.5, and text without a
  // leading number gives 0.
  for (const Case& c : cases) {
    // A new session per case starts with its own table, so no entry left from the case before can
    // hide a failed read. The reference s is no longer valid from here on.
    Session& t = Start(std::string("[Tools]\nNoOfTools=1\n1=") + c.value + "\n");
    ReadToolTable(t.prog, t.tools);
    ASSERT_EQ(t.tools.count, 1u);
    EXPECT_EQ(t.tools.entries[0].description, c.description) << c.value;
    EXPECT_DOUBLE_EQ(t.tools.entries[0].size, c.size) << c.value;
  }
}

TEST_F(ToolTableTest, AMissingEntryKeepsWhatItHeldAndLongTextIsCut) {
  Session& s = Start("[Tools]\nNoOfTools=3\n1=" + std::string(100, 'x') + ",0.5\n3=C,0.3\n");
  // Key 2 is absent from the file. Filling its slot beforehand tells an entry left alone from one
  // reset to empty.
  s.tools.entries[1] = {"kept", 0.2};
  ReadToolTable(s.prog, s.tools);
  EXPECT_EQ(s.tools.count, 3u);
  EXPECT_EQ(s.tools.entries[0].description, std::string(80, 'x'));
  EXPECT_EQ(s.tools.entries[1], (ToolEntry{"kept", 0.2}));
  EXPECT_EQ(s.tools.entries[2], (ToolEntry{"C", 0.3}));
}

TEST_F(ToolTableTest, WritingReplacesTheSectionInTableOrder) {
  Session& s = Start("[Tools]\nNoOfTools=3\n1=a,1\n2=b,2\n3=c,3\n[Other]\nx=1\n");
  const ToolEntry entries[] = {{"V-bit", 0.125}, {"Bit, 1/4", 0.25}};
  // Three stored tools become two, so key 3 has to disappear while the section after it survives.
  ASSERT_TRUE(WriteToolTable(s.prog, entries, 2));
  IniFile back(s.paths.programIni);
  EXPECT_EQ(back.Keys("Tools"), (std::vector<std::string>{"NoOfTools", "1", "2"}));
  EXPECT_EQ(back.ReadString("Tools", "1", ""), "V-bit,0.125000");
  EXPECT_EQ(back.ReadString("Tools", "2", ""), "Bit, 1/4,0.250000");
  EXPECT_EQ(back.ReadString("Other", "x", ""), "1");
  ToolTable t;
  ReadToolTable(back, t);
  // The description holds a comma itself; the round trip works because reading splits at the last
  // one.
  EXPECT_EQ(t.entries[1], entries[1]);
}

TEST_F(ToolTableTest, FindToolAndTheListLine) {
  ToolTable t;
  t.Append({"V-Bit", 0.125});
  t.Append({"v-bit", 0.25});
  // Letter case is ignored and a size off by 0.0000000009 still matches, while 0.125002, off by
  // 0.000002, does not. The two entries differ only in case and size, so the size decides which is
  // found.
  EXPECT_EQ(FindTool(t, "v-BIT", 0.1250000009), 0u);
  EXPECT_EQ(FindTool(t, "V-BIT", 0.25), 1u);
  EXPECT_FALSE(FindTool(t, "V-Bit", 0.125002));
  // A trailing blank prevents the match, so text has to be trimmed before the search.
  EXPECT_FALSE(FindTool(t, "V-Bit ", 0.125));
  EXPECT_EQ(FormatToolLine(t.entries[0], DisplayUnits{false, 25.4}), "0.125: V-Bit");
  // The stored size stays in inches; metric display multiplies it: 0.125 * 25.4 = 3.175.
  EXPECT_EQ(FormatToolLine(t.entries[0], DisplayUnits{true, 25.4}), "3.175: V-Bit");
}

TEST_F(ToolTableTest, ATypedSizeNamesTheToolsTheListShowsWithIt) {
  ToolTable t;
  t.Append({"1/16 straight", 0.0625});
  t.Append({"1/4 straight", 0.25});
  t.Append({"60 deg V-bit", 0.25});
  // About 0.06252 in: distinct from 1/16 in memory, but the same at three decimals in inches.
  t.Append({"1.588 mm", 1.588 / 25.4});
  const DisplayUnits inch{false, 25.4}, mm{true, 25.4};
  const struct {
    double typed;
    DisplayUnits du;
    std::vector<size_t> tools;
  } cases[] = {
      // Both small bits show as 0.063 in.
      {0.0625, inch, {0}},
      {0.063, inch, {0, 3}},
      {0.062, inch, {}},
      {0.25, inch, {1, 2}},
      {1.5875, mm, {0}},
      {1.587, mm, {0}},
      {1.589, mm, {}},
      {6.35, mm, {1, 2}},
      // An exact size wins over one that only shows the same.
      {1.588, mm, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.typed << (c.du.metric ? " mm" : " in"));
    // Comparing whole vectors also fixes the order of the indices; an empty one means that no tool
    // has the size.
    EXPECT_EQ(ToolsOfShownSize(t, c.typed, c.du), c.tools);
  }
}

TEST_F(ToolTableTest, SizeCheckRoundsToTheDisplayBeforeTheRangeTest) {
  struct Case {
    bool metric;
    const char* typed;
    bool accepted;
    const char* shown;
  } cases[] = {
      {false, "2.0004", true, "2.000"},  {false, "2.0006", false, "0.000"}, {false, "0.0006", true, "0.001"},
      {false, "0.0004", false, "0.000"}, {false, "abc", false, "0.000"},    {false, "", false, "0.000"},
      {true, "50.8", true, "50.800"},    {true, "50.9", false, "0.000"},
  };
  // 2.0004 becomes 2.000 and passes, while 2.0006 becomes 2.001 and is over the limit. At the low
  // end 0.0006 becomes 0.001 and passes, but 0.0004 becomes zero and fails. The metric limit is
  // the same length: 2 * 25.4 = 50.8.
  for (const Case& c : cases) {
    ToolTable working;
    RecordingServices services;
    // Without an index the dialog makes a new entry, which has no accepted size yet, so a rejected
    // one falls back to 0.000.
    ToolEditDialog edit(working, std::nullopt, DisplayUnits{c.metric, 25.4}, services);
    edit.SetSizeText(c.typed);
    EXPECT_EQ(edit.CheckSize(), c.accepted) << c.typed;
    EXPECT_EQ(edit.SizeText(), c.shown) << c.typed;
  }
}

TEST_F(ToolTableTest, ARejectedSizeShowsTheLastAcceptedOneWithBeepAndSelection) {
  ToolTable working;
  working.Append({"V-bit", 0.125});
  ToolEditDialog edit(working, 0, DisplayUnits{}, services_);
  EXPECT_EQ(edit.SizeText(), "0.125");
  // Above the upper limit, so leaving the field fails and the entry's own 0.125 comes back.
  edit.SetSizeText("3");
  EXPECT_FALSE(edit.Leave(Field::kSize));
  EXPECT_EQ(edit.SizeText(), "0.125");
  EXPECT_EQ(edit.SelectAllRequest(), Field::kSize);
  EXPECT_EQ(services_.log, (std::vector<std::string>{"beep"}));
}

TEST_F(ToolTableTest, ASameToolInOtherLetterCaseIsRefused) {
  ToolTable working;
  working.Append({"V-Bit", 0.25});
  // Size first, then a description that makes it a duplicate.
  ToolEditDialog edit(working, std::nullopt, DisplayUnits{}, services_);
  edit.SetSizeText("0.25");
  EXPECT_TRUE(edit.CheckSize());
  edit.SetDescriptionText("v-bit");
  // The size was accepted while the description was still empty; the clash can only show once both
  // are known, so the check of the second field must catch it.
  EXPECT_FALSE(edit.CheckDescription());
  edit.SetDescriptionText("Flat");
  EXPECT_TRUE(edit.CheckDescription());
  EXPECT_EQ(edit.Continue(), End::kContinue);
  EXPECT_EQ(working.count, 2u);

  // Description first, then the size.
  ToolEditDialog other(working, std::nullopt, DisplayUnits{}, services_);
  other.SetDescriptionText("V-BIT");
  EXPECT_TRUE(other.CheckDescription());
  // Shown as 0.250, the size of the existing V-Bit, so the extra digits do not make it a different
  // tool.
  other.SetSizeText("0.2500001");
  EXPECT_FALSE(other.CheckSize());

  // Changing an entry does not compare it with itself.
  ToolEditDialog change(working, 0, DisplayUnits{}, services_);
  change.SetDescriptionText("V-BIT");
  EXPECT_TRUE(change.CheckDescription());
  EXPECT_EQ(change.Continue(), End::kContinue);
  // The change is written over entry 0 in place; only a dialog opened without an index appends.
  EXPECT_EQ(working.entries[0], (ToolEntry{"V-BIT", 0.25}));
}

TEST_F(ToolTableTest, DescriptionAndContinueRules) {
  ToolTable working;
  ToolEditDialog edit(working, std::nullopt, DisplayUnits{}, services_);
  EXPECT_EQ(edit.Continue(), End::kOpen);  // empty size field: nothing happens
  // Too long for typing here, although reading the table keeps up to 80 characters of a
  // description.
  edit.SetDescriptionText(std::string(33, 'd'));
  EXPECT_FALSE(edit.CheckDescription());
  EXPECT_EQ(edit.DescriptionText(), std::string(33, 'd'));  // a rejected description stays
  edit.SetDescriptionText("Tab\there");
  EXPECT_FALSE(edit.CheckDescription());
  edit.SetDescriptionText("Round nose   ");
  EXPECT_TRUE(edit.CheckDescription());
  EXPECT_EQ(edit.DescriptionText(), "Round nose");
  EXPECT_FALSE(ToolEditDialog::AcceptsChar(U'\t'));
  edit.SetSizeText("0.5");
  // Enter in the size field does the work of Continue: it checks the size and stores the entry.
  EXPECT_EQ(edit.Enter(Field::kSize), End::kContinue);
  EXPECT_EQ(working.entries[0], (ToolEntry{"Round nose", 0.5}));

  ToolEditDialog cancelled(working, std::nullopt, DisplayUnits{}, services_);
  cancelled.SetSizeText("0.7");
  EXPECT_TRUE(cancelled.CheckSize());
  // An accepted field lives in the dialog until Continue, so cancelling leaves the table with its
  // one entry.
  EXPECT_EQ(cancelled.Cancel(), End::kCancel);
  EXPECT_EQ(working.count, 1u);
}

TEST_F(ToolTableTest, InformationDialogAddDeleteAndTheCurrentIndex) {
  // 28 tools leave room for exactly one more: Add is refused from 29 on, although reading accepts
  // 30.
  Session& s = Start(ToolsSection(28));
  {
    ToolInfoDialog info(s.services, s, s.toolInfoCurrentIndex);
    EXPECT_EQ(info.Selected(), 0u);
    ASSERT_TRUE(info.AddEnabled());
    auto edit = info.Add();
    ASSERT_TRUE(edit);
    edit->SetSizeText("1");
    edit->SetDescriptionText("New");
    EXPECT_TRUE(edit->CheckSize() && edit->CheckDescription());
    EXPECT_EQ(edit->Continue(), End::kContinue);
    EXPECT_EQ(info.Working().count, 29u);
    EXPECT_EQ(info.Line(28), "1.000: New");
    EXPECT_FALSE(info.AddEnabled());
    EXPECT_FALSE(info.Add());

    // Deleting the last entry leaves the index one past the end.
    info.Choose(28);
    EXPECT_TRUE(info.Delete());
    EXPECT_EQ(info.CurrentIndex(), 28u);
    // With 28 entries left, index 28 names none, so Change and Delete have nothing to act on until
    // a row is chosen.
    EXPECT_FALSE(info.Selected());
    EXPECT_FALSE(info.Change());
    EXPECT_FALSE(info.Delete());
    EXPECT_TRUE(info.AddEnabled());
    info.Choose(27);
    EXPECT_TRUE(info.Change());
    info.Choose(1);
    EXPECT_TRUE(info.Delete());
    EXPECT_EQ(info.Working().entries[1].description, "T3");  // the rest moved up
    // Continue is what writes the file: 28 tools, one added and two deleted, leave 27.
    EXPECT_TRUE(info.Continue());
  }
  ToolTable saved;
  ReadToolTable(IniFile(s.paths.programIni), saved);
  EXPECT_EQ(saved.count, 27u);
  EXPECT_EQ(saved, s.tools);
  // The index persists to the next opening.
  EXPECT_EQ(ToolInfoDialog(s.services, s, s.toolInfoCurrentIndex).Selected(), 1u);
}

TEST_F(ToolTableTest, CancelKeepsTheCopyInMemoryOnly) {
  Session& s = Start(ToolsSection(3));
  const std::string before = ProgramFile();
  ToolInfoDialog info(s.services, s, s.toolInfoCurrentIndex);
  EXPECT_TRUE(info.Delete());
  info.Cancel();
  // The deletion has already reached the session's table; Cancel only skips writing it to the
  // file.
  EXPECT_EQ(s.tools.count, 2u);
  EXPECT_EQ(ProgramFile(), before);
  ToolInfoDialog again(s.services, s, s.toolInfoCurrentIndex);  // reads the file again
  EXPECT_EQ(s.tools.count, 3u);
}

// Builds a job from groups whose parameter bytes name the tools. Start must have run first, since
// the helpers use the session's document.
class MergeJobToolsTest : public ToolTableTest {
 protected:
  // A group naming a basic tool and, when given, a finish tool.
  void AddGroup(const ToolEntry& basic, bool finishCut = false, const ToolEntry& finish = {}) {
    ObjectLists& l = session_->doc.lists;
    const ObjectHandle g = NewGroup(l, kGroupList);
    // A failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_NE(g, 0);
    ToolpathParams p = ToolpathParams::FromBytes(l.heap.Bytes(g));
    p.SetBasicTool(basic);
    p.SetFinishTool(finish);
    p.SetFinishCut(finishCut);
    // p is a separate copy of the group's bytes, so the edited tools reach the group only by being
    // copied back.
    std::copy(p.bytes.begin(), p.bytes.end(), l.heap.Data(g));
  }
  ToolpathParams GroupAt(uint32_t i) {
    ObjectLists& l = session_->doc.lists;
    return ToolpathParams::FromBytes(l.heap.Bytes(l.At(kGroupList, i)));
  }
};

TEST_F(MergeJobToolsTest, AddsMissingToolsTrimsRecordsAndSaves) {
  Session& s = Start(ToolsSection(2, "V-Bit,0.125"));
  ASSERT_TRUE(ResetObjectLists(s.doc.lists));
  // Matches the table's V-Bit once its blanks are trimmed. The finish cut is off, so the finish
  // tool is not added.
  AddGroup({"v-bit  ", 0.125}, false, {"Ignored", 0.3});
  AddGroup({"Flat", 0.25}, true, {"Finisher\t", 0.0625});
  AddGroup({"", 0.0});  // names no tool
  ASSERT_TRUE(MergeJobTools(s));
  // The group's record is trimmed but keeps its own letter case instead of taking over the
  // table's.
  EXPECT_EQ(GroupAt(0).BasicTool().description, "v-bit");
  EXPECT_EQ(GroupAt(1).FinishTool().description, "Finisher");
  ToolTable saved;
  ReadToolTable(IniFile(s.paths.programIni), saved);
  // Two tools were there; Flat and Finisher follow in the order the groups name them, basic before
  // finish.
  ASSERT_EQ(saved.count, 4u);
  EXPECT_EQ(saved.entries[2], (ToolEntry{"Flat", 0.25}));
  EXPECT_EQ(saved.entries[3], (ToolEntry{"Finisher", 0.0625}));
  EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(MergeJobToolsTest, AFullTableRefusesTheJobWithMessage2041PerTool) {
  Session& s = Start(ToolsSection(29));
  const std::string before = ProgramFile();
  ASSERT_TRUE(ResetObjectLists(s.doc.lists));
  AddGroup({"T5", 0.05});  // already there
  // Both tools are missing from a table that takes no more, so each gets its own message and the
  // file stays as it was.
  AddGroup({"New", 0.5}, true, {"Newer", 0.6});
  EXPECT_FALSE(MergeJobTools(s));
  EXPECT_EQ(services_.Numbers(), (std::vector<int>{2041, 2041}));
  EXPECT_EQ(services_.boxes[0].request.style.icon, Icon::kHand);
  EXPECT_EQ(services_.boxes[0].request.caption, "Orvane");
  EXPECT_EQ(ProgramFile(), before);
}

}  // namespace
}  // namespace orv
