// The routing-parameter file reader on arbitrary bytes, for the bundled
// example sign opened once with the bundled configuration.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/document_open.h"
#include "app/session.h"
#include "app/startup.h"
#include "layout/parameter_file.h"
#include "settings/routing_params.h"
#include "support/recording_services.h"

namespace {

struct Fixture {
  orv::testing::RecordingServices services;
  std::unique_ptr<orv::Session> session;
  std::string documentPath;
  std::filesystem::path dir;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-prm-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    const std::filesystem::path source(ORVANE_SOURCE_DIR);
    for (const char* name : {"zeb.ini", "Orvane.ini"})
      std::filesystem::copy_file(source / "examples/config" / name, dir / name);
    std::filesystem::copy_file(source / "examples/sign.plt", dir / "sign.plt");
    session = std::make_unique<orv::Session>(services, orv::ConfigPathsFor(dir.string()));
    session->settingsWritable = false;
    orv::LoadSettingsAtStart(*session);
    documentPath = (dir / "sign.plt").string();
    if (!orv::ReadDocument(*session, documentPath)) std::abort();
  }
  ~Fixture() {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  {
    std::ofstream out(orv::ParameterFilePath(f.documentPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  orv::ReadRoutingParams(f.session->doc, *f.session, f.session->services, f.documentPath, true);
  const orv::RoutingParams& p = f.session->doc.routing;
  if (p.xrep < 1 || p.yrep < 1) std::abort();
  return 0;
}
