// The settings readers on arbitrary bytes: the shared settings file (routers)
// and the program's own (settings, tool table), as at start-up. The input is
// the two files one after the other, split at the first NUL byte.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/session.h"
#include "app/startup.h"
#include "support/recording_services.h"

namespace {

// Made once per process and removed when it ends, so replays leave nothing.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-settings-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& ScratchDir() {
  static const Scratch scratch;
  return scratch.dir;
}

void Put(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const orv::ConfigPaths paths = orv::ConfigPathsFor(ScratchDir().string());
  Put(paths.zebIni, data, split);
  Put(paths.programIni, data + (split < size ? split + 1 : size), split < size ? size - split - 1 : 0);

  orv::testing::RecordingServices services;
  orv::Session session(services, paths);
  session.settingsWritable = false;  // reading must not depend on rewriting
  orv::LoadSettingsAtStart(session);
  // What was read must be within its bounds.
  if (session.tools.count > session.tools.entries.size()) std::abort();
  for (size_t i = 0; i < session.tools.count; ++i) {
    if (session.tools.entries[i].description.size() > 80) std::abort();
  }
  return 0;
}
