#include "base/services.h"

#include <gtest/gtest.h>

#include "base/fp_fault.h"
#include "support/recording_services.h"

namespace orv {
namespace {

using orv::testing::RecordingServices;

TEST(ShowMessage, NumberedTextWithProgramCaptionAndItsHelpTopic) {
  RecordingServices s;
  ShowMessage(s, 0, 838, {Buttons::kOk, Icon::kHand, false});
  ASSERT_EQ(s.boxes.size(), 1u);
  const MessageRequest& r = s.boxes[0].request;
  EXPECT_EQ(r.caption, "Orvane");
  EXPECT_EQ(r.text, "Not a valid PLT/JOB/RJF file");
  EXPECT_EQ(r.helpContext, 838);
  EXPECT_EQ(r.style.icon, Icon::kHand);
}

TEST(ShowMessage, NegativeNumberShowsTheBufferWithThePositiveHelpTopic) {
  RecordingServices s;
  s.messageBuffer = "Not a valid PLT/JOB/RJF file\n/x/y.plt";
  ShowMessage(s, 804, -838, {});
  EXPECT_EQ(s.boxes[0].request.text, "Not a valid PLT/JOB/RJF file\n/x/y.plt");
  EXPECT_EQ(s.boxes[0].request.helpContext, 838);
  EXPECT_EQ(s.boxes[0].request.number, 838);
}

TEST(AskPreference, TrueUnlessCancel) {
  RecordingServices s;
  s.answers = {Answer::kOk, Answer::kCancel};
  EXPECT_TRUE(AskPreference(s, 823));
  EXPECT_FALSE(AskPreference(s, 823));
  const MessageRequest& r = s.boxes[0].request;
  EXPECT_EQ(r.caption, "Orvane - Save Preference");
  EXPECT_EQ(r.text, "Save Output Parameters?");
  EXPECT_EQ(r.style.buttons, Buttons::kOkCancel);
  EXPECT_EQ(r.style.icon, Icon::kQuestion);
  EXPECT_TRUE(r.style.taskModal);
}

TEST(FpFault, NamesOfTheFaultCodes) {
  EXPECT_STREQ(FpFaultText(129), "FPE_INVALID");
  EXPECT_STREQ(FpFaultText(136), "FPE_SQRTNEG");
  EXPECT_STREQ(FpFaultText(140), "FPE_EXPLICITGEN");
  EXPECT_STREQ(FpFaultText(137), "Error: Unknown floating point exception type");
  EXPECT_STREQ(FpFaultText(0), "Error: Unknown floating point exception type");
  EXPECT_TRUE(InstallFpFaultHandler());
}

TEST(SpawnProgram, StartsWithAnArgumentVectorAndReportsAMissingProgram) {
  // An argument with shell characters reaches the program as one plain word.
  EXPECT_TRUE(SpawnProgram("true", {"; rm -rf /nonexistent-orvane", "$(echo hi)"}));
  EXPECT_FALSE(SpawnProgram("orvane-no-such-program-xyz", {}));
  EXPECT_FALSE(SpawnProgram("", {}));
}

}  // namespace
}  // namespace orv
