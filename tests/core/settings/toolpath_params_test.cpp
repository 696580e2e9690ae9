/*
 * Pins the packed 299-byte toolpath parameter record and the way its defaults are read from and
 * written to an INI section for each kind. The layout tests compare raw bytes, because reading
 * back through the same accessors would not notice a field that had moved. The defaults tests
 * write an INI text, read or write one kind's section, and look at the parameters or reopen the
 * file. Inch and metric values live side by side under separate keys, the metric ones ending in M.
 */
#include "settings/toolpath_params.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using orv::testing::TempDir;

TEST(ToolpathParamsLayout, GoldenBytes) {
  ToolpathParams p;
  p.SetBasicTool({"V", 0.125});
  p.SetFinishTool({"F", -1.0});
  p.SetKind(tp::KIND_MALE);
  p.SetDirection(kDirectionVertical);
  p.SetReverseCut(true);
  p.SetFinishCut(true);
  p.SetOverlap(-1);
  p.SetTotalDepth(0.25);
  p.SetFinishPlungeSpeed(100.0);

  // Bytes that no setter touches must be zero, so this also checks that a new record starts out
  // cleared.
  std::vector<uint8_t> expected(299, 0);
  expected[0] = 'V';
  // Doubles are stored low byte first: 0.125 is 2^-3, its top bytes are 3F C0, and they therefore
  // come last.
  const uint8_t eighth[] = {0, 0, 0, 0, 0, 0, 0xC0, 0x3F};    // 0.125
  const uint8_t minusOne[] = {0, 0, 0, 0, 0, 0, 0xF0, 0xBF};  // -1.0
  const uint8_t quarter[] = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F};   // 0.25
  const uint8_t hundred[] = {0, 0, 0, 0, 0, 0, 0x59, 0x40};   // 100.0
  // The description takes bytes 0 to 80 and the size follows at 81 without padding. The finish
  // tool repeats this: 89 + 81 = 170.
  std::copy(std::begin(eighth), std::end(eighth), expected.begin() + 81);
  expected[89] = 'F';
  std::copy(std::begin(minusOne), std::end(minusOne), expected.begin() + 170);
  expected[183] = 102;                         // kind
  // 1150 is 0x047E, low byte first.
  expected[185] = 0x7E, expected[186] = 0x04;  // 1150
  expected[187] = 1;                           // reverseCut
  std::copy(std::begin(quarter), std::end(quarter), expected.begin() + 229);
  expected[245] = 1;                           // finishCut
  expected[265] = 0xFF, expected[266] = 0xFF;  // overlap -1
  // The last field: 291 + 8 = 299, the end of the record.
  std::copy(std::begin(hundred), std::end(hundred), expected.begin() + 291);
  EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin(), p.bytes.end()), expected);

  const ToolpathParams back = ToolpathParams::FromBytes(expected);
  EXPECT_EQ(back.FinishTool(), (ToolEntry{"F", -1.0}));
  EXPECT_EQ(back.Overlap(), -1);
}

TEST(ToolpathParamsLayout, DescriptionsStayWithinTheirField) {
  ToolpathParams p;
  p.SetBasicTool({std::string(100, 'a'), 1.0});
  EXPECT_EQ(p.BasicTool().description, std::string(80, 'a'));
  // The 81st byte is kept for the terminator. The size starts right after it, so a longer copy
  // would overwrite the size.
  EXPECT_EQ(p.bytes[80], 0);
  EXPECT_DOUBLE_EQ(p.BasicTool().size, 1.0);
  // A file's field without its terminator reads as 80 characters.
  std::fill_n(p.bytes.begin(), 81, uint8_t{'b'});
  // Reading has to stop at the field's end by itself, not search for a zero in the bytes that
  // follow.
  EXPECT_EQ(p.BasicTool().description, std::string(80, 'b'));
}

class DefaultsTest : public ::testing::Test {
 protected:
  // Replaces both the file and the reader, so a reference from an earlier call must not be used
  // afterwards.
  IniFile& Ini(const std::string& text) {
    std::ofstream(tmp_ / "Orvane.ini") << text;
    ini_ = std::make_unique<IniFile>(tmp_ / "Orvane.ini");
    return *ini_;
  }
  TempDir tmp_;
  std::unique_ptr<IniFile> ini_;
};

TEST_F(DefaultsTest, AMissingSectionGivesNoToolsSpeeds100AndFlagsOff) {
  ToolpathParams p;
  // Set beforehand so that the flag found off below was really overwritten by the default.
  p.SetReverseCut(true);
  p.SetDwellTime(3.0);  // not a Male field: left alone
  ASSERT_TRUE(ReadDefaults(Ini("[Other]\nx=1\n"), false, tp::KIND_MALE, p));
  // An empty description with size -1 stands for no tool.
  EXPECT_EQ(p.BasicTool(), (ToolEntry{"", -1.0}));
  EXPECT_EQ(p.FinishTool(), (ToolEntry{"", -1.0}));
  EXPECT_EQ(p.TotalDepth(), 0.0);
  EXPECT_EQ(p.DepthPerPass(), 0.0);
  for (double v : {p.BasicTravelSpeed(), p.BasicPlungeSpeed(), p.FinishTravelSpeed(), p.FinishPlungeSpeed()})
    EXPECT_EQ(v, 100.0);
  EXPECT_FALSE(p.ReverseCut() || p.FinishCut() || p.LeadInOut() || p.Inlay());
  EXPECT_EQ(p.DwellTime(), 3.0);
}

TEST_F(DefaultsTest, MetricDisplayReadsOnlyTheMKeys) {
  IniFile& ini = Ini("[FemaleInfo]\nTotalDepth=1\nTotalDepthM=2\nGap=0.1\nGapM=0.2\nBasicToolDesc=inch\n");
  ToolpathParams metric;
  ReadDefaults(ini, true, tp::KIND_FEMALE, metric);
  EXPECT_EQ(metric.TotalDepth(), 2.0);
  EXPECT_EQ(metric.Gap(), 0.2);
  // BasicToolDescM is absent, and the inch key is not used in its place.
  EXPECT_EQ(metric.BasicTool().description, "");
  ToolpathParams inch;
  ReadDefaults(ini, false, tp::KIND_FEMALE, inch);
  EXPECT_EQ(inch.TotalDepth(), 1.0);
  EXPECT_EQ(inch.BasicTool().description, "inch");
}

TEST_F(DefaultsTest, ValuesReadAsStoredAndWriteBackNormalised) {
  IniFile& ini =
      Ini("[CleanoutInfo]\nDirection=1\nInlay=5\nSafetyDistance=250\nOverlap=-7\nTotalDepth=1.5in\n"
          "DepthPerPass=abc\nBasicTravelspeed=\n");
  ToolpathParams p;
  ReadDefaults(ini, false, tp::KIND_CLEANOUT, p);
  // The file holds 1 for vertical, while the record holds the code 1150; writing turns it back
  // into 1.
  EXPECT_EQ(p.Direction(), 1150);
  // Any non-zero number would do for this flag: 5 reads as true and is written back as 1.
  EXPECT_TRUE(p.Inlay());
  // Neither this 250 nor the negative overlap is limited to a range on reading.
  EXPECT_EQ(p.SafetyDistance(), 250);
  EXPECT_EQ(p.Overlap(), -7);
  EXPECT_EQ(p.TotalDepth(), 1.5);
  EXPECT_EQ(p.DepthPerPass(), 0.0);
  EXPECT_EQ(p.BasicTravelSpeed(), 100.0);  // empty: the default
  ASSERT_TRUE(WriteDefaults(ini, false, tp::KIND_CLEANOUT, p));
  IniFile back(tmp_ / "Orvane.ini");
  EXPECT_EQ(back.ReadString("CleanoutInfo", "Direction", ""), "1");
  EXPECT_EQ(back.ReadString("CleanoutInfo", "Inlay", ""), "1");
  EXPECT_EQ(back.ReadString("CleanoutInfo", "TotalDepth", ""), "1.500000");
  // The key was not in the file; writing stores the no-tool size the read had filled in.
  EXPECT_EQ(back.ReadString("CleanoutInfo", "BasicToolSize", ""), "-1.000000");
  EXPECT_EQ(back.ReadString("CleanoutInfo", "Overlap", ""), "-7");
}

TEST_F(DefaultsTest, EachKindWritesItsKeysInOrderInTheCurrentKeySet) {
  struct Case {
    int kind;
    bool metric;
    std::vector<std::string> keys;
  } cases[] = {
      {tp::KIND_ENGRAVE,
       false,
       {"BasicToolSize", "BasicToolDesc", "TotalDepth", "DepthPerPass", "BasicTravelspeed",
        "BasicPlungespeed"}},
      {tp::KIND_DRILL,
       true,
       {"BasicToolSizeM", "BasicToolDescM", "TotalDepthM", "DepthPerPassM", "BasicPlungespeedM",
        "DwellTimeM"}},
      {tp::KIND_CLEANOUT,
       false,
       {"BasicToolSize", "BasicToolDesc", "FinishToolSize", "FinishToolDesc", "TotalDepth", "DepthPerPass",
        "BasicTravelspeed", "BasicPlungespeed", "Direction", "Inlay", "UseDiags", "SafetyDistance",
        "Overlap"}},
      {tp::KIND_MALE,
       true,
       {"BasicToolSizeM", "BasicToolDescM", "FinishToolSizeM", "FinishToolDescM", "TotalDepthM",
        "DepthPerPassM", "ReverseCutM", "FinishCutM", "LeadInOutM", "WebAmountM", "AmountM",
        "BasicTravelspeedM", "BasicPlungespeedM", "FinishTravelspeedM", "FinishPlungespeedM", "InlayM",
        "LipWidthM", "LipHeightM", "GapM"}},
  };
  // Starting from an empty file means that the keys found afterwards, and their order, come from
  // this one write. A kind writes only the fields it uses: drill has a dwell time but no travel
  // speed or finish tool.
  for (const Case& c : cases) {
    IniFile& ini = Ini("");
    ToolpathParams p;
    ASSERT_TRUE(WriteDefaults(ini, c.metric, c.kind, p));
    EXPECT_EQ(IniFile(tmp_ / "Orvane.ini").Keys(SectionOfKind(c.kind)), c.keys) << c.kind;
  }
  EXPECT_STREQ(SectionOfKind(tp::KIND_FEMALE), "FemaleInfo");
  // An unknown kind has no section to write to and is refused.
  EXPECT_FALSE(WriteDefaults(Ini(""), false, 99, ToolpathParams{}));
}

TEST_F(DefaultsTest, DrillReadsItsDwellLimitsInTheCurrentKeySet) {
  IniFile& ini = Ini("[DrillInfo]\nMinDwellTime=1\nMaxDwellTime=2\nMinDwellTimeM=0.5\n");
  ToolpathParams p;
  DwellLimits inch, metric;
  ReadDefaults(ini, false, tp::KIND_DRILL, p, &inch);
  ReadDefaults(ini, true, tp::KIND_DRILL, p, &metric);
  EXPECT_EQ(inch.lowest, 1.0);
  EXPECT_EQ(inch.highest, 2.0);
  EXPECT_EQ(metric.lowest, 0.5);
  // MaxDwellTimeM is missing, so the built-in 5 applies, not the 2 stored under the inch key.
  EXPECT_EQ(metric.highest, 5.0);
}

}  // namespace
}  // namespace orv
