#include "base/string_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orv {
namespace {

TEST(StringTable, TextsComeBackExactlyWithTheirEscapes) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {
      {838, "Not a valid PLT/JOB/RJF file"},
      {806, "Can not open file "},                   // the trailing blank is part of it
      {801, "Too many repeats for\r\nRouter Size"},  // CR LF inside
      {807, "%s has changed\nSave current changes?"},
      {845, "Can save RJF file in \\JOBS... directory only"},
      {818, "Object: %d of %d   Panel: %d"},
      {804, "Orvane"},
      {2020, "OutputInfo"},
      {857, "MaterialSize"},
      {854, "EngraveInfo"},
      {2021, "BasicToolSize"},
      {2031, "BasicToolSizeM"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(HasString(c.number)) << c.number;
    EXPECT_STREQ(StringById(c.number), c.text) << c.number;
  }
}

TEST(StringTable, UnknownNumbersGiveEmptyText) {
  EXPECT_FALSE(HasString(1));
  EXPECT_STREQ(StringById(1), "");
  EXPECT_STREQ(StringById(-5), "");
  EXPECT_EQ(FormatStringById(99999), "");
}

TEST(StringTable, FormatsLikePrintf) {
  EXPECT_EQ(FormatStringById(814, 3, 12), "00003 of 00012 Objects read");
  EXPECT_EQ(FormatStringById(818, 1, 2, 3), "Object: 1 of 2   Panel: 3");
}

}  // namespace
}  // namespace orv
