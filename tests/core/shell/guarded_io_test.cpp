/*
 * Checks how guarded reads and writes turn file failures into message boxes, retries and a
 * FileAbandoned exception. Tests inject faults, queue the user's answers in RecordingServices, and
 * then look at the boxes shown and the bytes on disk.
 */
#include "shell/guarded_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using orv::testing::RecordingServices;

class GuardedIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fault counters are shared by the whole process, so they are cleared before and after
    // each test.
    InjectedFileFaults() = {};
  }
  void TearDown() override { InjectedFileFaults() = {}; }
  std::string Contents(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  orv::testing::TempDir tmp_;
  std::string dir_{tmp_.Path()};
  RecordingServices services_;
};

TEST_F(GuardedIoTest, RetriedWriteStartsAgainWhereTheFailedOneBegan) {
  File f = File::Open(dir_ + "/job", FileMode::kCreate);
  ASSERT_TRUE(f.IsOpen());
  GuardedWrite(services_, f, "HEAD", 4);
  // The first attempt at RECORD stops short. The retry has to go back to offset 4, just after
  // HEAD, or the partial bytes would stay in the file.
  InjectedFileFaults().shortWrites = 1;
  services_.answers = {Answer::kYes};
  GuardedWrite(services_, f, "RECORD", 6);
  GuardedWrite(services_, f, "TAIL", 4);
  f.Close();
  EXPECT_EQ(Contents("job"), "HEADRECORDTAIL");  // no partial record left behind
  EXPECT_EQ(services_.Numbers(), std::vector<int>{837});
  EXPECT_EQ(services_.boxes[0].request.style.buttons, Buttons::kYesNo);
  EXPECT_EQ(services_.boxes[0].request.style.icon, Icon::kHand);
}

TEST_F(GuardedIoTest, GivingUpAWriteAbandonsTheOperation) {
  File f = File::Open(dir_ + "/job", FileMode::kCreate);
  InjectedFileFaults().shortWrites = 3;
  // Each short write uses up one answer: two retries, then the refusal that throws.
  services_.answers = {Answer::kYes, Answer::kYes, Answer::kNo};
  try {
    GuardedWrite(services_, f, "RECORD", 6);
    FAIL() << "expected the write to be abandoned";
  } catch (const FileAbandoned& e) {
    EXPECT_EQ(e.Code(), -1);
  }
  EXPECT_EQ(services_.Numbers(), (std::vector<int>{837, 837, 837}));
}

TEST_F(GuardedIoTest, ReadErrorShows830AndAbandons) {
  {
    std::ofstream(dir_ + "/in") << "abc";
  }
  File f = File::Open(dir_ + "/in", FileMode::kRead);
  // The file has data to give, so the exception comes from the injected error and not from its
  // end.
  InjectedFileFaults().failedReads = 1;
  char buf[8];
  EXPECT_THROW(GuardedRead(services_, f, buf, sizeof buf), FileAbandoned);
  EXPECT_EQ(services_.Numbers(), std::vector<int>{830});
  EXPECT_EQ(services_.boxes[0].request.text, "File Read Error - Fatal");
}

TEST_F(GuardedIoTest, ShortReadAtTheEndIsSilent) {
  {
    std::ofstream(dir_ + "/in") << "abc";
  }
  File f = File::Open(dir_ + "/in", FileMode::kRead);
  char buf[8];
  EXPECT_EQ(GuardedRead(services_, f, buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // At the end of the file the count is 0, which callers must tell from an error by the missing
  // exception.
  EXPECT_EQ(GuardedRead(services_, f, buf, sizeof buf), 0u);
  EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(GuardedIoTest, ClosedFileReadsAsAnError) {
  File f;
  char buf[2];
  // Throwing keeps a file that was never opened from looking like an empty one.
  EXPECT_THROW(GuardedRead(services_, f, buf, 2), FileAbandoned);
}

}  // namespace
}  // namespace orv
