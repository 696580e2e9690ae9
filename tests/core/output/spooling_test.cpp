#include "output/spooling.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "files/router_file_decode.h"
#include "support/job_fixture.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::JobFixture;
using testing::MakeParams;
using testing::Rectangle;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Starts(const testing::RecordingServices& s) {
  std::vector<std::string> out;
  for (const std::string& line : s.log)
    if (line.rfind("start ", 0) == 0) out.push_back(line);
  return out;
}

// A saved job with one engraved square, spooled into dir/queue with the
// temporary file in dir/tmp.
struct SpoolFixture : JobFixture {
  explicit SpoolFixture(const std::string& plotters = testing::kOneRouter) : JobFixture(plotters) {
    const ObjectHandle g = AddGroup(MakeParams(0.1, 0.1));
    AddPath(PT_ENGRAVE, Rectangle(0, 0, 1000, 1000), g);
    LayOut();
    S().shell.documentPath = dir / "SIGN.RJF";
    fs::create_directories(dir / "tmp");
    options.tempDir = dir / "tmp";
    options.firstNumber = 0x1A2B;
  }
  std::string Queue() { return dir / "queue"; }
  SpoolOptions options;
};

TEST(Spooling, WritesBothFilesUnderOneNumberAndStartsTheSpooler) {
  SpoolFixture job;
  std::vector<SpooledJob> spooled;
  ASSERT_TRUE(
      SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options, &spooled));
  EXPECT_EQ(FilesIn(job.Queue()), (std::vector<std::string>{"PLT1a2b.prm", "PLT1a2b.zeb"}));
  EXPECT_EQ(Starts(job.services), (std::vector<std::string>{"start zs -f1a2b"}));
  EXPECT_TRUE(FilesIn(job.dir / "tmp").empty());
  EXPECT_TRUE(fs::exists(job.dir / "SIGN.PRM"));  // beside the job, and it stays
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(spooled[0].number, 0x1A2B);

  std::ifstream in(spooled[0].routerFile, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const DecodedRouterFile f = DecodeRouterFile(bytes);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.jobName, "SIGN.RJF");
  EXPECT_EQ(f.routers, (std::vector<int16_t>{0}));
  EXPECT_EQ(f.blocks.back().type, BLK_LAST);
  EXPECT_TRUE(job.services.boxes.empty());
}

TEST(Spooling, TakesANumberWhoseNamesAreFreeInTheSpoolDirectory) {
  SpoolFixture job;
  fs::create_directories(job.Queue());
  std::ofstream(job.Queue() + "/PLT1a2b.zeb") << "an earlier job";
  std::ofstream(job.Queue() + "/PLT1a2c.prm") << "another";
  ASSERT_TRUE(SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options));
  EXPECT_EQ(Starts(job.services), (std::vector<std::string>{"start zs -f1a2d"}));
  std::ifstream earlier(job.Queue() + "/PLT1a2b.zeb");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier job");
}

TEST(Spooling, RoutersWithDifferentStepsGetAFileEach) {
  // The pen line takes a position in "plotters" but no router entry.
  SpoolFixture job(
      "Pen=1,0.001,10.0,10.0,50,3\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n"
      "Fine=1,0.0005,48.0,96.0,52,5,600.0,200.0\nTwin=1,0.001,48.0,96.0,53,5,600.0,200.0\n");
  job.options.routers = {0, 1, 2};
  std::vector<SpooledJob> spooled;
  ASSERT_TRUE(
      SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options, &spooled));
  EXPECT_EQ(Starts(job.services), (std::vector<std::string>{"start zs -f1a2b", "start zs -f1a2c"}));
  EXPECT_EQ(FilesIn(job.Queue()).size(), 4u);
  ASSERT_EQ(spooled.size(), 2u);
  for (const SpooledJob& sj : spooled) {
    std::ifstream in(sj.routerFile, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Every file names the whole selection, by line position.
    EXPECT_EQ(DecodeRouterFile(bytes).routers, (std::vector<int16_t>{1, 2, 3}));
  }
}

// The feed and plunge percentages of a router file's speed records.
std::vector<std::pair<int, int>> SpeedPercents(const std::string& routerFile) {
  std::ifstream in(routerFile, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::pair<int, int>> speeds;
  int feed = -1;
  for (const DecodedBlock& b : DecodeRouterFile(bytes).blocks)
    for (const DecodedRecord& r : b.records) {
      if (r.opcode == REC_FEED) feed = r.a;
      if (r.opcode == REC_PLUNGE) speeds.emplace_back(feed, r.a);
    }
  return speeds;
}

TEST(Spooling, EachRouterGetsPercentagesOfItsOwnMaxima) {
  // Same kind and step: only the maxima differ. The job feeds at 300 and
  // plunges at 100 inches per minute; the current router is the first.
  SpoolFixture job(
      "Slow=1,0.001,48.0,96.0,51,5,300.0,100.0\nMid=1,0.001,48.0,96.0,52,5,600.0,200.0\n"
      "Fast=1,0.001,48.0,96.0,53,5,1200.0,400.0\nFastToo=1,0.001,48.0,96.0,54,5,1200.0,400.0\n");
  ASSERT_EQ(job.S().settings.routers.current, 0);
  job.options.routers = {2, 0, 1, 3};
  std::vector<SpooledJob> spooled;
  ASSERT_TRUE(
      SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options, &spooled));
  // Routers that run the same speeds for the same percentages share a file.
  ASSERT_EQ(spooled.size(), 3u);
  const std::vector<std::pair<int, int>> expected[] = {{{25, 25}}, {{100, 100}}, {{50, 50}}};
  for (size_t i = 0; i < spooled.size(); ++i)
    EXPECT_EQ(SpeedPercents(spooled[i].routerFile), expected[i]) << i;
}

TEST(Spooling, SpoolDirectoryThatIsAFileIsReportedAndNothingIsWritten) {
  SpoolFixture job;
  std::ofstream(job.Queue()) << "not a directory";
  EXPECT_TRUE(SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options));
  ASSERT_EQ(job.services.Numbers(), (std::vector<int>{kCannotAccessSpool}));
  EXPECT_EQ(job.services.boxes[0].request.text, "Cannot Access or Create Spool directory\n" + job.Queue());
  EXPECT_TRUE(Starts(job.services).empty());
  EXPECT_TRUE(FilesIn(job.dir / "tmp").empty());
}

TEST(Spooling, MissingLevelsOfTheSpoolDirectoryAreMade) {
  SpoolFixture job;
  fs::create_directories(job.dir / "spool");
  job.S().settings.spoolDir = job.dir / "spool/router/queue";
  ASSERT_TRUE(SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options));
  EXPECT_EQ(FilesIn(job.dir / "spool/router/queue").size(), 2u);
}

TEST(Spooling, AbandonedRouterFileLeavesNothingInTheSpoolDirectory) {
  SpoolFixture job;
  job.services.defaultAnswer = Answer::kNo;  // "File Write Error, Try Again ?"
  FileFaults& faults = InjectedFileFaults();
  faults.writesBeforeFault = 1;  // the parameter file goes through, the router file does not
  faults.shortWrites = 1;
  const bool ok = SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options);
  faults = {};
  EXPECT_FALSE(ok);
  EXPECT_EQ(job.services.Numbers(), (std::vector<int>{kWriteErrorMessage}));
  EXPECT_TRUE(FilesIn(job.Queue()).empty());
  EXPECT_TRUE(FilesIn(job.dir / "tmp").empty());
  EXPECT_TRUE(Starts(job.services).empty());
}

TEST(Spooling, NothingToCut) {
  {
    JobFixture empty;  // no path list entries: nothing to do
    EXPECT_TRUE(SpoolJob(empty.S().doc, empty.S().services, empty.S(), empty.S().shell.documentPath));
    EXPECT_TRUE(empty.services.log.empty());
  }
  SpoolFixture job;
  RecordRef(job.Heap().Data(job.S().doc.lists.At(kPathList, 0))).Set(OF_DELETED);
  EXPECT_FALSE(SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options));
  EXPECT_FALSE(fs::exists(job.Queue()));
}

TEST(Spooling, TemporaryFileThatCannotBeMadeIsReported) {
  SpoolFixture job;
  job.options.tempDir = job.dir / "no such directory";
  EXPECT_FALSE(SpoolJob(job.S().doc, job.S().services, job.S(), job.S().shell.documentPath, job.options));
  ASSERT_EQ(job.services.Numbers(), (std::vector<int>{kCannotOpenFile}));
  EXPECT_TRUE(FilesIn(job.Queue()).empty());
}

TEST(Spooling, SpoolerArgumentsAreFourLowerCaseHexDigits) {
  EXPECT_EQ(SpoolerArguments(0x1A2B), (std::vector<std::string>{"-f1a2b"}));
  EXPECT_EQ(SpoolerArguments(0x00F), (std::vector<std::string>{"-f000f"}));
}

TEST(SpoolingFiles, CopyKeepsContentsAndTime) {
  testing::TempDir dir;
  const std::string src = dir / "a.bin", dst = dir / "b.bin";
  std::string contents(1500, 'x');
  contents[700] = 'y';
  std::ofstream(src, std::ios::binary) << contents;
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  testing::RecordingServices services;
  ASSERT_TRUE(CopyFileKeepTime(services, src, dst));
  std::ifstream in(dst, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), contents);
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_FALSE(CopyFileKeepTime(services, dir / "missing", dir / "c.bin"));
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(SpoolingFiles, EnsureDirectoryRefusesAPlainFile) {
  testing::TempDir dir;
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(EnsureDirectory(dir / "file"));
  EXPECT_FALSE(MakeSpoolDirs(dir / "file/below"));
  EXPECT_TRUE(EnsureDirectory(dir.Path()));
  EXPECT_TRUE(MakeSpoolDirs(dir / "a//b/"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
}

}  // namespace
}  // namespace orv
