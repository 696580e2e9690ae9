// `render FILE -o OUT.svg`: the drawing of a design or job as the art window
// shows it, for a person to look at.
#include <ostream>
#include <string>

#include "app/session.h"
#include "app/startup.h"
#include "base/guarded_io.h"
#include "base/string_table.h"
#include "cli_services.h"
#include "commands.h"
#include "views/render_svg.h"

namespace orv::cli {

namespace {
constexpr int kWriteError = 843;
}

int RunRender(const GlobalOptions& global, const RenderOptions& opts, std::ostream& out, std::ostream& err) {
  CliServices services(err, ShowsProgress(global));
  Session session(services, ConfigPathsFor(ResolveConfigDir(global.configDir)), ProgramMode::kNormal,
                  global.measure);
  session.settingsWritable = false;  // looking at a file changes no settings
  if (!LoadSettingsAtStart(session)) return kExitFailed;
  if (!OpenNamedDocument(session, opts.file, global.read)) return kExitFailed;

  const std::string svg = RenderSvg(session.doc, session);
  FileReplacement file(opts.output);
  const bool written = file.IsOpen() &&
                       file.Output().Write(svg.data(), svg.size()) == static_cast<int64_t>(svg.size()) &&
                       file.Commit();
  if (!written) {
    const std::string failure = file.FailureText();
    services.messageBuffer = StringById(kWriteError);
    ShowMessage(services, 0, -kWriteError, {Buttons::kOk, Icon::kHand, false},
                failure.empty() ? opts.output : failure);
    return kExitFailed;
  }
  out << "drawing written to " << opts.output << "\n";
  return kExitOk;
}

}  // namespace orv::cli
