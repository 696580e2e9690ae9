// Where the commands write, and what they say when they cannot: a named pipe,
// a device behind a link or a directory at the output path is refused and
// left as it is; a write stopped by the file-size limit or a read-only
// directory fails like any other, naming the file and the reason, and
// leaves nothing temporary behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_app.h"
#include "layout/parameter_file.h"
#include "settings/routing_params.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

extern char** environ;

namespace orv::cli {
namespace {

namespace fs = std::filesystem;
using orv::testing::CliRun;
using orv::testing::RunCliWith;
using orv::testing::TempDir;

const std::string kPlt = ORVANE_SOURCE_DIR "/examples/sign.plt";
const std::string kSvg = ORVANE_SOURCE_DIR "/examples/sign.svg";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

std::vector<std::string> GenerateArgs(const std::string& out) {
  return {"--config", kConfig, "generate", kPlt, "-o", out, "--kind", "engrave", "--tool", "1/4 straight"};
}

std::vector<std::string> OutputArgs(const std::string& job, const std::string& spool) {
  return {"--config", kConfig, "output", job, "--spool", spool, "--no-spooler"};
}

// A job of the example sign in dir, as generate saves it.
std::string SavedJob(const TempDir& dir) {
  const std::string job = dir / "SIGN.RJF";
  const CliRun r = RunCliWith(GenerateArgs(job));
  EXPECT_EQ(r.code, kExitOk) << r.err;
  return job;
}

// Names in dir that begin with a dot: the temporary files of a replacement.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') out.push_back(e.path().filename());
  return out;
}

// What stands at an output path instead of a file, made afresh for each run.
struct Obstacle {
  const char* name;
  std::function<void(const std::string& path, const TempDir& dir)> make;
  std::function<void(const std::string& path)> expectUntouched;
  const char* reason;
};

void MakeFifo(const std::string& path, const TempDir&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

// A link to a character device: one of our own where the system lets us make
// it (a mistake then costs no real device), else the null device.
void MakeDeviceLink(const std::string& path, const TempDir& dir) {
  std::string device = dir / "device";
  if (!fs::exists(device) && ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
    device = "/dev/null";
  fs::create_symlink(device, path);
}

void MakeDirectory(const std::string& path, const TempDir&) { fs::create_directory(path); }

const Obstacle kObstacles[] = {
    {"fifo", MakeFifo, [](const std::string& p) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))); },
     "it is a named pipe (FIFO), not a file"},
    {"device link", MakeDeviceLink,
     [](const std::string& p) {
       EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
       EXPECT_TRUE(fs::is_character_file(fs::status(p)));
     },
     "it is a device, not a file"},
    {"directory", MakeDirectory,
     [](const std::string& p) { EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))); },
     "it is a directory, not a file"},
};

TEST(CliWriteTargets, WhatIsNotARegularFileIsRefusedWithItsReasonAndLeftAsItWas) {
  struct Writer {
    const char* command;
    const char* file;  // the name of the output in the run's directory
    // The run, given its directory and the output path.
    std::function<std::vector<std::string>(const TempDir&, const std::string&)> args;
    std::string message;  // the message line up to the path
  };
  const Writer writers[] = {
      {"generate", "SIGN.RJF", [](const TempDir&, const std::string& out) { return GenerateArgs(out); },
       "orvane: [837] File Write Error, Try Again ?: "},
      {"import", "sign.plt",
       [](const TempDir&, const std::string& out) {
         return std::vector<std::string>{"import", kSvg, "-o", out};
       },
       "orvane: [843] Write Error: "},
      {"render", "sign.svg",
       [](const TempDir&, const std::string& out) {
         return std::vector<std::string>{"--config", kConfig, "render", kPlt, "-o", out};
       },
       "orvane: [843] Write Error: "},
      // The parameter file beside the job.
      {"output", "SIGN.PRM",
       [](const TempDir& dir, const std::string&) { return OutputArgs(dir / "SIGN.RJF", dir / "queue"); },
       "orvane: [843] Write Error: "},
  };
  ::alarm(60);  // a writer that waits on the pipe fails the test instead of hanging it
  for (const Writer& w : writers) {
    for (const Obstacle& o : kObstacles) {
      SCOPED_TRACE(std::string(w.command) + " over a " + o.name);
      const TempDir dir;
      if (std::string(w.command) == "output") {
        ASSERT_EQ(ParameterFilePath(SavedJob(dir)), dir / w.file);
      }
      const std::string out = dir / w.file;
      fs::remove(out);
      o.make(out, dir);
      const CliRun r = RunCliWith(w.args(dir, out));
      EXPECT_EQ(r.code, kExitFailed);
      EXPECT_NE(r.err.find(w.message + out + ": " + o.reason + "\n"), std::string::npos) << r.err;
      o.expectUntouched(out);
      EXPECT_EQ(HiddenFiles(dir.Path()), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(dir / "queue") && !fs::is_empty(dir / "queue")) << "nothing was spooled";
    }
  }
  ::alarm(0);
}

TEST(CliWriteTargets, ALinkToAFileIsWrittenThrough) {
  for (const char* name : {"sign.plt", "sign.svg", "SIGN.RJF"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    fs::create_directory(dir / "real");
    const std::string real = dir / ("real/" + std::string(name)), link = dir / name;
    { std::ofstream(real) << "old"; }
    fs::create_symlink(real, link);
    const std::string ext = fs::path(name).extension();
    const std::vector<std::string> args =
        ext == ".plt"   ? std::vector<std::string>{"import", kSvg, "-o", link}
        : ext == ".svg" ? std::vector<std::string>{"--config", kConfig, "render", kPlt, "-o", link}
                        : GenerateArgs(link);
    const CliRun r = RunCliWith(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_GT(fs::file_size(real), 3u);
  }
}

// orvane-cli run as its own process, with something set up in it first
// (a resource limit, another user); its exit status and standard error.
struct ProgramRun {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string err;
};

// `prepare` runs in the child between fork and exec: system calls only.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::function<void()>& prepare,
                      const std::string& tmpDir = {}) {
  std::vector<std::string> all = {ORVANE_CLI_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (tmpDir.empty() || std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
  if (!tmpDir.empty()) env.push_back("TMPDIR=" + tmpDir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::signal(SIGXFSZ, SIG_DFL);  // as a shell starts a program: the program must see to it
    prepare();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ProgramRun run;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    run.err.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

void LimitFileSize(rlim_t bytes) {
  const struct rlimit limit { bytes, bytes };
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(CliWriteTargets, AWriteStoppedByTheFileSizeLimitFailsCleanly) {
  const TempDir dir, tmp;
  const std::string job = SavedJob(dir);
  ASSERT_GT(fs::file_size(job), 2048u) << "the job must not fit under the limit";
  const std::string copy = dir / "COPY.RJF";
  const ProgramRun generate = RunProgram(GenerateArgs(copy), [] { LimitFileSize(2048); });
  EXPECT_EQ(generate.signal, 0) << "ended by a signal";
  EXPECT_EQ(generate.code, kExitFailed);
  EXPECT_NE(generate.err.find("orvane: [837] File Write Error, Try Again ?: " + copy + ": File too large\n"),
            std::string::npos)
      << generate.err;
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(HiddenFiles(dir.Path()), std::vector<std::string>{});

  // Output: the parameter file fits, the router file does not; its temporary
  // file goes, and nothing reaches the spool directory.
  const ProgramRun output = RunProgram(
      OutputArgs(job, dir / "queue"), [] { LimitFileSize(1024); }, tmp.Path());
  EXPECT_EQ(output.signal, 0) << "ended by a signal";
  EXPECT_EQ(output.code, kExitFailed);
  EXPECT_NE(output.err.find(": File too large\n"), std::string::npos) << output.err;
  EXPECT_NE(output.err.find("orvane: [843] Write Error"), std::string::npos) << output.err;
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
  EXPECT_TRUE(!fs::exists(dir / "queue") || fs::is_empty(dir / "queue"));
  EXPECT_EQ(HiddenFiles(dir.Path()), std::vector<std::string>{});
}

TEST(CliWriteTargets, AReadOnlyDirectoryIsNamedWithTheSystemsReason) {
  const TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  const std::string job = dir / "locked/SIGN.RJF";
  // The system's administrator may write anywhere: the run goes as nobody.
  const ProgramRun r = RunProgram(GenerateArgs(job), [] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
  });
  if (r.code == 126) GTEST_SKIP() << "running as the administrator, and no other user to be had";
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("orvane: [837] File Write Error, Try Again ?: " + job + ": Permission denied\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

TEST(CliWriteTargets, AMissingDirectoryIsNamedWithTheSystemsReason) {
  const TempDir dir;
  const std::string plt = dir / "missing/sign.plt";
  const CliRun r = RunCliWith({"import", kSvg, "-o", plt});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err, "orvane: [843] Write Error: " + plt +
                       ": No such file or directory\nTake necessary steps before continuing\n");
}

}  // namespace
}  // namespace orv::cli
