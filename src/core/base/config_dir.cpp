#include "base/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/string_table.h"

namespace orv {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string Join(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::string ResolveConfigDir(const std::string& cliDir) {
  if (!cliDir.empty()) return cliDir;
  std::string dir = Env("ORVANE_CONFIG_DIR");
  if (!dir.empty()) return dir;
  // The base directory rules say a relative value is to be ignored.
  std::string xdg = Env("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return Join(xdg, "orvane");
  std::string home = HomeDirectory();
  if (home.empty()) return {};
  return Join(Join(home, ".config"), "orvane");
}

ConfigPaths ConfigPathsFor(const std::string& dir) {
  return {dir, Join(dir, "zeb.ini"), Join(dir, std::string(StringById(804)) + ".ini")};
}

}  // namespace orv
