#include "output/spooling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "base/guarded_io.h"
#include "base/ini_file.h"
#include "base/services.h"
#include "base/string_table.h"
#include "files/router_file.h"
#include "layout/parameter_file.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "output/output_pipeline.h"
#include "settings/program.h"
#include "settings/routing_params.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

constexpr MessageStyle kErrorBox{Buttons::kOk, Icon::kHand, false};
constexpr int kNoSpeedLimits = 2060;
constexpr size_t kCopyChunk = 512;
constexpr const char* kTempPrefix = "PLT";

void ShowWithLine(Services& services, int number, const std::string& line) {
  services.messageBuffer = std::string(StringById(number)) + "\n" + line;
  ShowMessage(services, 0, -number, kErrorBox);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string NamePart(uint16_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%04x", kTempPrefix, static_cast<unsigned>(number));
  return name;
}

std::string InDirectory(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / name).string();
}

std::string TempDirectory(const SpoolOptions& options) {
  if (!options.tempDir.empty()) return options.tempDir;
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

// The temporary router file, made exclusively, under a number whose spool
// names are free in the spool directory: an earlier job waiting there is
// never overwritten.
struct TempRouterFile {
  uint16_t number = 0;
  std::string path;
  File file;
  ~TempRouterFile() {
    file.Close();
    if (!path.empty()) ::unlink(path.c_str());
  }
};

bool MakeTempRouterFile(const std::string& tempDir, const std::string& spoolDir, uint16_t first,
                        TempRouterFile& out, std::string& failedName) {
  uint16_t n = first;
  for (unsigned tries = 0; tries < 0x10000u; ++tries, n = static_cast<uint16_t>(n + 1)) {
    if (n == 0) continue;
    const std::string name = NamePart(n);
    if (Exists(InDirectory(spoolDir, name + ".zeb")) || Exists(InDirectory(spoolDir, name + ".prm")))
      continue;
    const std::string path = InDirectory(tempDir, name + ".tmp");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      failedName = path;
      return false;
    }
    out.number = n;
    out.path = path;
    out.file = File::Adopt(fd, path);
    return true;
  }
  failedName = InDirectory(tempDir, std::string(kTempPrefix) + "????.tmp");
  return false;
}

uint16_t NumberFromClock() {
  const auto seed =
      static_cast<unsigned long>(std::time(nullptr)) ^ (static_cast<unsigned long>(::getpid()) << 4);
  const auto n = static_cast<uint16_t>(seed & 0xFFFFu);
  return n == 0 ? uint16_t{1} : n;
}

std::string JobNameOf(const std::string& documentPath) {
  const fs::path p(documentPath);
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".rjf" ? p.filename().string() : std::string();
}

std::vector<int> Selection(const Document& doc, const ProgramSettings& settings,
                           const SpoolOptions& options) {
  const auto& entries = settings.routers.entries;
  std::vector<int> out;
  for (int i : options.routers) {
    if (i >= 0 && static_cast<size_t>(i) < entries.size()) out.push_back(i);
  }
  if (!out.empty() || !options.routers.empty()) return out;
  int i = doc.routing.routerIndex;
  if (i < 0 || static_cast<size_t>(i) >= entries.size()) i = settings.routers.current;
  if (i >= 0 && static_cast<size_t>(i) < entries.size()) out.push_back(i);
  return out;
}

// Routers of one kind take the same router file when their moves snap to
// the same step and their speed percentages mean the same feeds.
bool SharesRouterFile(const RouterEntry& a, const RouterEntry& b) {
  return a.routerStep == b.routerStep && a.maxFeed == b.maxFeed && a.maxPlunge == b.maxPlunge;
}

}  // namespace

std::vector<std::string> SpoolerArguments(uint16_t number) {
  char arg[16];
  std::snprintf(arg, sizeof arg, "-f%04x", static_cast<unsigned>(number));
  return {arg};
}

bool EnsureDirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Made meanwhile by someone else: fine, as long as it is a directory.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeSpoolDirs(const std::string& path) {
  if (path.empty()) return false;
  size_t from = path.find_first_not_of('/');
  while (from != std::string::npos) {
    const size_t slash = path.find('/', from);
    if (slash == std::string::npos) break;
    if (!EnsureDirectory(path.substr(0, slash))) return false;
    from = path.find_first_not_of('/', slash);
  }
  return EnsureDirectory(path);
}

bool CopyFileKeepTime(Services& services, const std::string& source, const std::string& destination) {
  FileReplacement out(destination);
  if (!out.IsOpen()) return false;
  File in = File::Open(source, FileMode::kRead);
  if (!in.IsOpen()) return false;  // the replacement removes what it made
  struct stat st {};
  if (::fstat(in.Descriptor(), &st) != 0) return false;
  try {
    uint8_t chunk[kCopyChunk];
    for (;;) {
      const size_t n = GuardedRead(services, in, chunk, sizeof chunk);
      if (n > 0) GuardedWrite(services, out.Output(), chunk, n);
      if (n < sizeof chunk) break;
    }
  } catch (const FileAbandoned&) {
    return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.Output().Descriptor(), times) != 0) return false;
  return out.Commit();
}

bool SpoolJob(Document& doc, Services& services, const Program& program, const std::string& documentPath,
              const SpoolOptions& options, std::vector<SpooledJob>* spooled, std::string* failure) {
  const ObjectLists& lists = doc.lists;
  if (lists.path.block == 0 || lists.path.count == 0) return true;
  if (!HasLiveOutputPath(lists)) return false;
  if (documentPath.empty()) return false;

  if (!WriteRoutingParams(doc, services, documentPath, failure)) return false;
  const ProgramSettings& settings = program.settings;
  const std::string& spoolDir = settings.spoolDir;
  if (!MakeSpoolDirs(spoolDir)) {
    ShowWithLine(services, kCannotAccessSpool, spoolDir);
    return true;
  }

  WaitCursor wait(services);
  const std::vector<int> selection = Selection(doc, settings, options);
  if (selection.empty()) return false;  // nothing could be sent anywhere
  const auto& entries = settings.routers.entries;
  // Speeds are written as percent of the router's maxima: without them every
  // feed and plunge would run at full speed. Only a pen test at full speed
  // needs none. Refused before anything is sent (nothing to add to 843).
  const bool atFullSpeed =
      doc.routing.Flag(LayoutFlags::kPen) != 0 && doc.routing.Option(JobOutputBits::kPlotAtMaxSpeed) != 0;
  for (int i : selection) {
    const RouterEntry& r = entries[static_cast<size_t>(i)];
    if (r.routerKind != kRouterKindRouter || atFullSpeed || HasSpeedLimits(r)) continue;
    services.messageBuffer = FormatStringById(kNoSpeedLimits, r.name.c_str()) + "\n" + program.paths.zebIni;
    ShowMessage(services, 0, -kNoSpeedLimits, kErrorBox);
    return true;
  }
  std::vector<int> linePositions;
  for (int i : selection) linePositions.push_back(entries[static_cast<size_t>(i)].linePosition);

  RouterFileHeader header;
  header.jobName = JobNameOf(documentPath);
  header.routers = RouterListOf(linePositions);
  const RoutingParams& p = doc.routing;
  if (p.Flag(LayoutFlags::kAutoSpool) != 0) header.flags |= kRouterHeaderAutoSpool;
  if (p.Flag(LayoutFlags::kPen) != 0) header.flags |= kRouterHeaderPlotMode;

  const std::string paramFile = ParameterFilePath(documentPath);
  const std::string tempDir = TempDirectory(options);
  IniFile zeb(program.paths.zebIni);
  const std::string spooler = zeb.ReadString("zebinfo", "zebspooler", "zs", kMaxSpoolerChars);

  std::vector<int> work = selection;
  uint16_t next = options.firstNumber != 0 ? options.firstNumber : NumberFromClock();
  for (int16_t kind = 0; kind <= kRouterKindRouter; ++kind) {
    for (;;) {
      std::vector<int> group;
      for (int i : work) {
        const RouterEntry& r = entries[static_cast<size_t>(i)];
        if (r.routerKind != kind) continue;
        if (!group.empty() && !SharesRouterFile(r, entries[static_cast<size_t>(group.front())])) continue;
        group.push_back(i);
      }
      if (group.empty()) break;
      work.erase(
          std::remove_if(work.begin(), work.end(),
                         [&](int i) { return std::find(group.begin(), group.end(), i) != group.end(); }),
          work.end());

      TempRouterFile temp;
      std::string failedName;
      if (!MakeTempRouterFile(tempDir, spoolDir, next, temp, failedName)) {
        ShowWithLine(services, kCannotOpenFile, failedName);
        return false;
      }
      next = static_cast<uint16_t>(temp.number + 1);
      try {
        RouterFileWriter writer(services, temp.file);
        writer.WriteHeader(header);
        if (kind == kRouterKindRouter) {
          writer.SetBlockCapacity(kBlockCapacity);
          RouterJobOptions job;
          // The speeds are percent of this group's own router, not of the
          // current one: the same percent is another feed on another machine.
          const RouterEntry& first = entries[static_cast<size_t>(group.front())];
          job.routerStepInches = first.routerStep;
          job.limits = {first.maxFeed, first.maxPlunge};
          WriteRouterJob(doc, services, program, writer, job);
        }
      } catch (const FileAbandoned&) {
        services.ClearStatus();
        if (failure) *failure = temp.file.FailureText();
        return false;
      }
      if (!temp.file.Close()) {
        ShowWithLine(services, kCannotMoveToSpool, temp.path);
        return false;
      }

      const std::string name = NamePart(temp.number);
      const std::string prmCopy = InDirectory(spoolDir, name + ".prm");
      const std::string zebCopy = InDirectory(spoolDir, name + ".zeb");
      if (!CopyFileKeepTime(services, paramFile, prmCopy)) {
        ShowWithLine(services, kCannotMoveToSpool, paramFile);
        return false;
      }
      if (!CopyFileKeepTime(services, temp.path, zebCopy)) {
        ::unlink(prmCopy.c_str());
        ShowWithLine(services, kCannotMoveToSpool, temp.path);
        return false;
      }
      if (spooled) spooled->push_back({temp.number, zebCopy, prmCopy});
      // A spooler that is missing or does not start is not an error: the
      // job waits in the spool directory.
      if (options.startSpooler) (void)services.StartProgram(spooler, SpoolerArguments(temp.number));
    }
  }
  return true;
}

}  // namespace orv
