// Every writer of the program against a write that fails at each of its
// write calls in turn (the injected fault lets half of that call's bytes
// land, as a full disk does): the files that were there stay byte for byte,
// nothing temporary or partial is left, the writer reports failure, and the
// user is asked "File Write Error, Try Again ?" where the writer offers a
// retry. Answering Yes there completes the file as a clean write would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/document_open.h"
#include "app/save.h"
#include "base/guarded_io.h"
#include "base/ini_file.h"
#include "files/job_file.h"
#include "layout/parameter_file.h"
#include "output/spooling.h"
#include "settings/routing_params.h"
#include "support/job_fixture.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::JobFixture;
using testing::MakeParams;
using testing::RecordingServices;
using testing::Rectangle;

// Every file under a directory with its contents.
using Snapshot = std::map<std::string, std::string>;

Snapshot FilesUnder(const std::string& dir) {
  Snapshot files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// The names of the files that differ, empty when none does.
std::string Differences(const Snapshot& expected, const Snapshot& actual) {
  std::string out;
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end())
      out += " missing:" + name;
    else if (it->second != bytes)
      out += " changed:" + name;
  }
  for (const auto& [name, bytes] : actual)
    if (!expected.count(name)) out += " left behind:" + name;
  return out;
}

// One writer, set up so that it has written its file(s) once and would
// write something different next time.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual bool Write() = 0;
  // The directory whose files a failed write must leave as they were.
  virtual std::string Dir() = 0;
  virtual RecordingServices& Services() = 0;
  // The boxes a write given up at call `position` of `total` shows.
  virtual std::vector<int> BoxesOnGivingUp(int position, int total) = 0;
  // How many of a write's `total` calls put its own file(s) on disk; any
  // after them are book-keeping elsewhere.
  virtual int OwnWrites(int total) { return total; }
  // What besides the files a failed write must leave alone.
  virtual void ExpectUnchanged() {}
  // After a successful write: back to where the next attempt starts from.
  virtual void Tidy() {}
};

const std::vector<int> kAsked{kWriteErrorMessage};

// A job with shapes, a group and its tool paths.
struct Job : JobFixture {
  Job() {
    fs::create_directories(dir / "JOBS");
    S().shell.jobsDir = S().shell.currentDir = dir / "JOBS";
    S().shell.documentPath = dir / "JOBS/SIGN.RJF";
    const ObjectHandle g = AddGroup(MakeParams(0.1, 0.1));
    for (int i = 0; i < 3; ++i) {
      const double x = i * 2000.0;
      const ObjectHandle shape = AddShape(Rectangle(x, 0, x + 1000, 1000));
      AddPath(PT_ENGRAVE, Rectangle(x, 0, x + 1000, 1000), g, shape);
    }
    LayOut();
  }
  // Makes the next file differ from the last one.
  void Change() {
    AddShape(Rectangle(9000, 0, 9500, 800));
    LayOut();
  }
};

class JobFileSave : public Writer {
 public:
  JobFileSave() {
    EXPECT_TRUE(Write());
    job_.Change();
  }
  bool Write() override { return SaveJobAs(job_.S(), job_.dir / "JOBS/SIGN.RJF", false); }
  std::string Dir() override { return job_.dir.Path(); }
  RecordingServices& Services() override { return job_.services; }
  std::vector<int> BoxesOnGivingUp(int, int) override { return kAsked; }
  // The last call remembers the jobs directory in the settings.
  int OwnWrites(int total) override { return total - 1; }

 private:
  Job job_;
};

// A failed plot file stops silently.
class PlotFileSave : public Writer {
 public:
  PlotFileSave() {
    EXPECT_TRUE(Write());
    job_.Change();
  }
  bool Write() override { return WritePlotFile(job_.S(), job_.dir / "JOBS/SIGN.plt"); }
  std::string Dir() override { return job_.dir.Path(); }
  RecordingServices& Services() override { return job_.services; }
  std::vector<int> BoxesOnGivingUp(int, int) override { return {}; }

 private:
  Job job_;
};

// A failed parameter file gives false without a question; the spooling
// then fails.
class ParameterFileSave : public Writer {
 public:
  ParameterFileSave() {
    job_.S().doc.instructions = "Cut slowly\r\nthen sand";
    EXPECT_TRUE(Write());
    job_.S().doc.routing.hscale = 2.5;
    job_.S().doc.instructions = "Different\r\ninstructions";
  }
  bool Write() override {
    return WriteRoutingParams(job_.S().doc, job_.S().services, job_.S().shell.documentPath);
  }
  std::string Dir() override { return job_.dir.Path(); }
  RecordingServices& Services() override { return job_.services; }
  std::vector<int> BoxesOnGivingUp(int, int) override { return {}; }
  void ExpectUnchanged() override {
    EXPECT_TRUE(job_.services.status.empty()) << "the status line is cleared";
  }

 private:
  Job job_;
};

// The settings keep what they held, on disk and in memory.
class SettingsSave : public Writer {
 public:
  SettingsSave() {
    std::ofstream(dir_ / "Orvane.ini") << "[Orvane]\nExportPlot=1\n[intl]\niMeasure=1\n";
    ini_ = std::make_unique<IniFile>(dir_ / "Orvane.ini");
    EXPECT_TRUE(ini_->WriteString("info", "jobsdir", "/srv/jobs"));
  }
  bool Write() override { return ini_->WriteString("info", "jobsdir", "/media/usb/jobs"); }
  std::string Dir() override { return dir_.Path(); }
  RecordingServices& Services() override { return services_; }
  std::vector<int> BoxesOnGivingUp(int, int) override { return {}; }
  void ExpectUnchanged() override { EXPECT_EQ(ini_->ReadString("info", "jobsdir", ""), "/srv/jobs"); }

 private:
  testing::TempDir dir_;
  RecordingServices services_;
  std::unique_ptr<IniFile> ini_;
};

// Over three chunks of the copy, the last one short.
class SpoolCopy : public Writer {
 public:
  SpoolCopy() {
    std::ofstream(dir_ / "source.zeb", std::ios::binary) << std::string(1300, 'a');
    EXPECT_TRUE(Write());
    std::ofstream(dir_ / "source.zeb", std::ios::binary) << std::string(1100, 'b');
  }
  bool Write() override { return CopyFileKeepTime(services_, dir_ / "source.zeb", dir_ / "PLT1a2b.zeb"); }
  std::string Dir() override { return dir_.Path(); }
  RecordingServices& Services() override { return services_; }
  std::vector<int> BoxesOnGivingUp(int, int) override { return kAsked; }

 private:
  testing::TempDir dir_;
  RecordingServices services_;
};

// Spooling writes, in this order, the parameter file beside the job (one
// write), the temporary router file, the copy of the parameter file and the
// copy of the router file into the spool directory.
class SpoolRun : public Writer {
 public:
  SpoolRun() {
    fs::create_directories(job_.dir / "tmp");
    options_.tempDir = job_.dir / "tmp";
    options_.firstNumber = 0x1A2B;
    EXPECT_TRUE(Write());
    EXPECT_EQ(FilesUnder(job_.dir / "queue").size(), 2u);
    job_.services.log.clear();
  }
  bool Write() override {
    return SpoolJob(job_.S().doc, job_.S().services, job_.S(), job_.S().shell.documentPath, options_);
  }
  std::string Dir() override { return job_.dir.Path(); }
  RecordingServices& Services() override { return job_.services; }
  std::vector<int> BoxesOnGivingUp(int position, int total) override {
    const int copies = Chunks("PLT1a2b.prm") + Chunks("PLT1a2b.zeb");
    if (position == 0) return {};                     // the parameter file
    if (position < total - copies) return kAsked;     // the router file
    return {kWriteErrorMessage, kCannotMoveToSpool};  // a copy
  }
  void ExpectUnchanged() override {
    for (const std::string& line : job_.services.log)
      EXPECT_NE(line.rfind("start ", 0), 0u) << "spooler started";
  }
  // A job that went through leaves the next number's pair: removed, so that
  // each attempt spools under the same number.
  void Tidy() override {
    for (const char* name : {"queue/PLT1a2c.prm", "queue/PLT1a2c.zeb"}) fs::remove(job_.dir / name);
    job_.services.log.clear();
  }

 private:
  int Chunks(const std::string& name) {
    return static_cast<int>((fs::file_size(job_.dir / ("queue/" + name)) + 511) / 512);
  }
  Job job_;
  SpoolOptions options_;
};

struct WriterCase {
  const char* name;
  std::function<std::unique_ptr<Writer>()> make;
  bool retries;  // offers "File Write Error, Try Again ?"
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

template <class W>
WriterCase Case(const char* name, bool retries) {
  return {name, [] { return std::unique_ptr<Writer>(std::make_unique<W>()); }, retries};
}

const std::vector<WriterCase>& AllWriters() {
  static const std::vector<WriterCase> cases = {
      Case<JobFileSave>("JobFile", true),
      Case<PlotFileSave>("PlotFile", false),
      Case<ParameterFileSave>("ParameterFile", false),
      Case<SettingsSave>("Settings", false),
      Case<SpoolCopy>("SpoolCopy", true),
      Case<SpoolRun>("Spooling", true),
  };
  return cases;
}

std::vector<WriterCase> RetryingWriters() {
  std::vector<WriterCase> out;
  for (const WriterCase& c : AllWriters())
    if (c.retries) out.push_back(c);
  return out;
}

// The write calls a successful write makes.
int CountWrites(const std::function<bool()>& write) {
  constexpr int kPlenty = 1 << 30;
  InjectedFileFaults() = {1, 0, kPlenty};
  const bool ok = write();
  const int count = kPlenty - InjectedFileFaults().writesBeforeFault;
  InjectedFileFaults() = {};
  EXPECT_TRUE(ok);
  return count;
}

struct Attempt {
  bool faulted;  // the fault was reached
  bool ok;
};

// One write whose call `position` (from 0) comes up short.
Attempt WriteFailingAt(Writer& w, int position, Answer answer) {
  RecordingServices& s = w.Services();
  s.boxes.clear();
  s.answers = {answer};
  s.defaultAnswer = Answer::kNo;
  InjectedFileFaults() = {1, 0, position};
  const bool ok = w.Write();
  const bool faulted = InjectedFileFaults().shortWrites == 0;
  InjectedFileFaults() = {};
  return {faulted, ok};
}

std::string NameOf(const ::testing::TestParamInfo<WriterCase>& info) { return info.param.name; }

class WriteFaults : public ::testing::TestWithParam<WriterCase> {
 protected:
  void TearDown() override { InjectedFileFaults() = {}; }
};

TEST_P(WriteFaults, AWriteGivenUpAnywhereKeepsThePreviousFilesAndLeavesNothingBehind) {
  std::unique_ptr<Writer> twin = GetParam().make();
  const int total = CountWrites([&] { return twin->Write(); });
  ASSERT_GT(total, 0) << "the writer goes through the file layer";
  std::unique_ptr<Writer> w = GetParam().make();
  const Snapshot previous = FilesUnder(w->Dir());
  for (int position = 0; position < w->OwnWrites(total); ++position) {
    SCOPED_TRACE("write call " + std::to_string(position) + " of " + std::to_string(total) + " fails");
    const Attempt a = WriteFailingAt(*w, position, Answer::kNo);
    ASSERT_TRUE(a.faulted);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(Differences(previous, FilesUnder(w->Dir())), "");
    EXPECT_EQ(w->Services().Numbers(), w->BoxesOnGivingUp(position, total));
    // The question names the file it could not write, and why.
    for (const RecordingServices::Box& b : w->Services().boxes) {
      if (b.request.number != kWriteErrorMessage) continue;
      EXPECT_TRUE(b.request.details.starts_with(w->Dir() + "/") &&
                  b.request.details.ends_with(": No space left on device"))
          << b.request.details;
    }
    w->ExpectUnchanged();
  }
  // Past the last call the fault is never reached and the write goes through.
  const Attempt past = WriteFailingAt(*w, total, Answer::kNo);
  EXPECT_FALSE(past.faulted);
  EXPECT_TRUE(past.ok);
  EXPECT_TRUE(w->Services().boxes.empty());
  EXPECT_NE(Differences(previous, FilesUnder(w->Dir())), "") << "the new version replaced the old";
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriteFaults, ::testing::ValuesIn(AllWriters()), NameOf);

class WriteRetries : public WriteFaults {};

TEST_P(WriteRetries, YesWritesTheFailedCallAgainAndTheFileComesOutWhole) {
  std::unique_ptr<Writer> w = GetParam().make();
  const int total = CountWrites([&] { return w->Write(); });
  const Snapshot clean = FilesUnder(w->Dir());
  w->Tidy();
  int retried = 0;
  for (int position = 0; position < w->OwnWrites(total); ++position) {
    if (w->BoxesOnGivingUp(position, total).empty()) continue;  // no question there to answer
    SCOPED_TRACE("write call " + std::to_string(position) + " of " + std::to_string(total) + " fails once");
    const Attempt a = WriteFailingAt(*w, position, Answer::kYes);
    ASSERT_TRUE(a.faulted);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(w->Services().Numbers(), kAsked);
    EXPECT_EQ(Differences(clean, FilesUnder(w->Dir())), "");
    w->Tidy();
    ++retried;
  }
  EXPECT_GT(retried, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRetryingWriter, WriteRetries, ::testing::ValuesIn(RetryingWriters()), NameOf);

// Remembering the jobs directory is not part of the save: when the settings
// cannot be rewritten the job is still saved and the settings stay whole.
TEST(WriteFaultsAfterASave, ASettingsFileThatCannotBeRewrittenCostsTheSaveNothing) {
  Job job, twin;
  const std::string settings = job.dir / "config/Orvane.ini";
  std::ifstream in(settings, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), {}};
  const int total = CountWrites([&] { return SaveJobAs(twin.S(), twin.dir / "JOBS/SIGN.RJF", false); });
  InjectedFileFaults() = {1, 0, total - 1};
  const bool ok = SaveJobAs(job.S(), job.dir / "JOBS/SIGN.RJF", false);
  const bool faulted = InjectedFileFaults().shortWrites == 0;
  InjectedFileFaults() = {};
  EXPECT_TRUE(faulted);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(job.services.boxes.empty());
  EXPECT_EQ(ReadJob(job.S().doc, job.S().shell.menu, job.S().services, job.S().settings,
                    job.dir / "JOBS/SIGN.RJF", ChooseJobRouter(job.S())),
            kJobReadOk);
  const Snapshot after = FilesUnder(job.dir / "config");
  ASSERT_TRUE(after.count("Orvane.ini"));
  EXPECT_EQ(after.at("Orvane.ini"), before);
  EXPECT_EQ(after.size(), 2u) << "zeb.ini and the settings, nothing temporary";
}

}  // namespace
}  // namespace orv
