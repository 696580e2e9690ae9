#include "base/guarded_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using orv::testing::RecordingServices;

// Names in dir that begin with a dot: the temporary files of a replacement.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') out.push_back(e.path().filename());
  return out;
}

class GuardedIoTest : public ::testing::Test {
 protected:
  void SetUp() override { InjectedFileFaults() = {}; }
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
  { std::ofstream(dir_ + "/in") << "abc"; }
  File f = File::Open(dir_ + "/in", FileMode::kRead);
  InjectedFileFaults().failedReads = 1;
  char buf[8];
  EXPECT_THROW(GuardedRead(services_, f, buf, sizeof buf), FileAbandoned);
  EXPECT_EQ(services_.Numbers(), std::vector<int>{830});
  EXPECT_EQ(services_.boxes[0].request.text, "File Read Error - Fatal");
}

TEST_F(GuardedIoTest, ShortReadAtTheEndIsSilent) {
  { std::ofstream(dir_ + "/in") << "abc"; }
  File f = File::Open(dir_ + "/in", FileMode::kRead);
  char buf[8];
  EXPECT_EQ(GuardedRead(services_, f, buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(GuardedRead(services_, f, buf, sizeof buf), 0u);
  EXPECT_TRUE(services_.boxes.empty());
}

TEST_F(GuardedIoTest, ClosedFileReadsAsAnError) {
  File f;
  char buf[2];
  EXPECT_THROW(GuardedRead(services_, f, buf, 2), FileAbandoned);
}

// What stands at a path instead of a file: made there, checked afterwards.
struct Obstacle {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::function<bool(const std::string& path)> stillThere;
  const char* reason;
};

// A character device of our own where the system lets us make one (a fault
// then costs no real device), else the null device.
std::string DeviceBeside(const std::string& path) {
  const std::string device = path + ".device";
  return ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0 ? device : "/dev/null";
}

const Obstacle kObstacles[] = {
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     [](const std::string& p) { return fs::is_fifo(fs::symlink_status(p)); },
     "it is a named pipe (FIFO), not a file"},
    {"link to a device", [](const std::string& p) { fs::create_symlink(DeviceBeside(p), p); },
     [](const std::string& p) { return fs::is_symlink(fs::symlink_status(p)) && fs::is_character_file(p); },
     "it is a device, not a file"},
    {"link to a fifo",
     [](const std::string& p) {
       ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
       fs::create_symlink(p + ".fifo", p);
     },
     [](const std::string& p) { return fs::is_symlink(fs::symlink_status(p)) && fs::is_fifo(p); },
     "it is a named pipe (FIFO), not a file"},
    {"directory", [](const std::string& p) { fs::create_directory(p); },
     [](const std::string& p) { return fs::is_directory(fs::symlink_status(p)); },
     "it is a directory, not a file"},
};

TEST_F(GuardedIoTest, AReplacementRefusesWhatIsNotARegularFileAndLeavesItAlone) {
  for (const Obstacle& o : kObstacles) {
    SCOPED_TRACE(o.name);
    const std::string path = dir_ + "/" + o.name;
    o.make(path);
    {
      FileReplacement out(path);
      EXPECT_FALSE(out.IsOpen());
      EXPECT_FALSE(out.Commit());
      EXPECT_EQ(out.FailureText(), path + ": " + o.reason);
    }
    std::string failure;
    EXPECT_FALSE(ReplaceFileContents(path, "new", &failure));
    EXPECT_EQ(failure, path + ": " + o.reason);
    EXPECT_TRUE(o.stillThere(path));
    EXPECT_EQ(HiddenFiles(dir_), std::vector<std::string>{});
  }
}

// Made while the new version was being written: still not replaced.
TEST_F(GuardedIoTest, AReplacementRefusesAFifoThatAppearedWhileItWrote) {
  const std::string path = dir_ + "/job";
  {
    FileReplacement out(path);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_EQ(out.Output().Write("abc", 3), 3);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.FailureText(), path + ": it is a named pipe (FIFO), not a file");
  }
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(HiddenFiles(dir_), std::vector<std::string>{});
}

TEST_F(GuardedIoTest, FailuresNameTheFileAndTheSystemsReason) {
  const std::string missing = dir_ + "/missing/job";
  FileReplacement nowhere(missing);
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_EQ(nowhere.FailureText(), missing + ": No such file or directory");

  // A full disk, as the injected fault makes it: the question says so.
  const std::string path = dir_ + "/job";
  FileReplacement out(path);
  ASSERT_TRUE(out.IsOpen());
  EXPECT_EQ(out.FailureText(), "");
  InjectedFileFaults().shortWrites = 1;
  services_.answers = {Answer::kNo};
  EXPECT_THROW(GuardedWrite(services_, out.Output(), "RECORD", 6), FileAbandoned);
  ASSERT_EQ(services_.Numbers(), std::vector<int>{837});
  EXPECT_EQ(services_.boxes[0].request.details, path + ": No space left on device");
  EXPECT_EQ(out.FailureText(), path + ": No space left on device");
}

// Past the file-size limit the process would be ended by a signal, its
// temporary file left behind; ignoring the signal makes it a failed write.
TEST_F(GuardedIoTest, AWritePastTheFileSizeLimitFailsAndLeavesTheOldFile) {
  const std::string path = dir_ + "/job";
  std::ofstream(path) << "old";
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeSignal();
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 512;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failure;
        const bool written = ReplaceFileContents(path, std::string(4096, 'x'), &failure);
        std::_Exit(!written && failure == path + ": File too large" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents("job"), "old");
  EXPECT_EQ(HiddenFiles(dir_), std::vector<std::string>{});
}

}  // namespace
}  // namespace orv
