// `output FILE`: the job through the Job Output dialog and the set-up
// dialogs, with their checks, then Rout or Plot into the spool directory.
#include <CLI/CLI.hpp>
#include <cmath>
#include <ostream>
#include <strings.h>

#include "cli_services.h"
#include "commands.h"
#include "model/object_lists.h"
#include "output/job_layout.h"
#include "output/output_info.h"
#include "output/setup_dialogs.h"
#include "output/spooling.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/string_table.h"

namespace orv::cli {

namespace {

constexpr MessageStyle kErrorBox{Buttons::kOk, Icon::kHand, false};

// "X,Y" into its two texts; false when there is no comma.
bool SplitPair(const std::string& text, std::string& a, std::string& b) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  a = text.substr(0, comma);
  b = text.substr(comma + 1);
  return true;
}

const char* FieldName(int field) {
  switch (field) {
    case jo::kHeaderMessage: return "--message";
    case jo::kPosX: case jo::kPosY: return "--pos";
    case jo::kCount: return "--inplace";
    case jo::kParkX: case jo::kParkY: return "--park";
    case jo::kRepX: return "--xrep";
    case jo::kRepY: return "--yrep";
    case jo::kGapX: return "--xgap";
    default: return "--ygap";
  }
}

// Types a value into a field of the dialog as a user would, and leaves it.
bool Enter(JobOutputDialog& d, int field, const std::string& text, std::ostream& err) {
  if (!d.IsEnabled(field)) {
    PrintMessage(err, 0, std::string(FieldName(field)) + " cannot be set: the job is cut in panels");
    return false;
  }
  d.SetText(field, text);
  if (d.CheckOutputField(field)) return true;
  PrintMessage(err, 0, std::string(FieldName(field)) + " " + text + " is not accepted");
  return false;
}

int FindRouter(const Session& s, const std::string& name) {
  const auto& entries = s.settings.routers.entries;
  for (size_t i = 0; i < entries.size(); ++i)
    if (::strcasecmp(entries[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

bool PositiveNumber(const std::string& text, double& value) {
  if (!IsRealText(text)) return false;
  value = NumberOfText(text);
  return std::isfinite(value) && value > 0;
}

// Border, scale, mirror and turn: the job is laid out again for them.
bool ApplyLayoutOptions(Session& s, const OutputCommandOptions& o, std::ostream& err) {
  RoutingParams& p = s.doc.routing;
  bool changed = false;
  if (!o.border.empty()) {
    double b = 0;
    if (!IsRealText(o.border) || (b = LengthFromDisplay(NumberOfText(o.border), DisplayUnitsOf(s.settings))) < 0 ||
        !std::isfinite(b)) {
      PrintMessage(err, 0, "--border " + o.border + " is not accepted");
      return false;
    }
    p.border = b;
    p.SetFlag(LayoutFlags::kDoBorder, 1);
    changed = true;
  }
  if (o.noBorder) {
    p.SetFlag(LayoutFlags::kDoBorder, 0);
    changed = true;
  }
  if (!o.scale.empty()) {
    std::string h = o.scale, w = "1";
    if (o.scale.find(',') != std::string::npos) SplitPair(o.scale, h, w);
    double hs = 0, ws = 0;
    if (!PositiveNumber(h, hs) || !PositiveNumber(w, ws)) {
      PrintMessage(err, 0, "--scale " + o.scale + " is not accepted");
      return false;
    }
    p.hscale = hs;
    p.wscale = ws;
    changed = true;
  }
  if (o.mirror) p.SetFlag(LayoutFlags::kReverse, 1), changed = true;
  if (o.rotate) p.SetFlag(LayoutFlags::kASwap, 1), changed = true;
  if (changed) RecomputeLayout(s);
  return true;
}

}  // namespace

CLI::App* AddOutputCommand(CLI::App& app, OutputCommandOptions& o) {
  CLI::App* c = app.add_subcommand("output", "Send a job to the router: router file and spooler");
  c->add_option("FILE", o.file, "Job (.RJF) or design file")->required();
  auto* rout = c->add_flag("--rout", o.rout, "Output for cutting (the default)");
  c->add_flag("--plot", o.plot, "Output in plot mode (pen test)")->excludes(rout);
  c->add_option("--xrep", o.xrep, "Repeats in x (1-1000)");
  c->add_option("--yrep", o.yrep, "Repeats in y (1-1000)");
  c->add_option("--xgap", o.xgap, "Gap between repeats in x");
  c->add_option("--ygap", o.ygap, "Gap between repeats in y");
  c->add_option("--inplace", o.inplace, "In-place repeats: their count");
  c->add_option("--park", o.park, "Park position of in-place repeats: X,Y");
  c->add_option("--start", o.start, "Start position code 0-7")->check(CLI::Range(0, 7));
  c->add_option("--end", o.end, "End position code 0-7")->check(CLI::Range(0, 7));
  c->add_option("--pos", o.pos, "Pre-position: X,Y");
  c->add_option("--border", o.border, "Border around the job (turns the border on)");
  c->add_flag("--no-border", o.noBorder, "No border");
  c->add_option("--scale", o.scale, "Scale: H[,W]");
  c->add_flag("--mirror", o.mirror, "Mirror the job");
  c->add_flag("--rotate", o.rotate, "Turn the job a quarter");
  c->add_option("--message", o.message, "Job header message (at most 32 characters)");
  c->add_option("--router", o.routers, "Router to send the job to, by name (repeat for several)");
  c->add_option("--material", o.material, "Material LENGTH,HEIGHT (turns Use Material on)");
  c->add_flag("--max-speed", o.maxSpeed, "Plot at maximum speed");
  c->add_flag("--all-passes", o.allPasses, "Plot all passes");
  c->add_option("--spool", o.spool, "Spool directory (default: the settings' \"spooldir\")");
  c->add_flag("--no-spooler", o.noSpooler, "Leave the files in the spool directory without starting the spooler");
  return c;
}

int RunOutput(const GlobalOptions& global, const OutputCommandOptions& o, std::ostream& out, std::ostream& err) {
  CliServices services(err, ShowsProgress(global));
  Session s(services, ConfigPathsFor(ResolveConfigDir(global.configDir)), ProgramMode::kNormal, global.measure);
  s.settingsWritable = false;  // a run from the command line changes no defaults
  if (!LoadSettingsAtStart(s)) return kExitFailed;
  if (!o.spool.empty()) s.settings.spoolDir = o.spool;
  if (!OpenNamedDocument(s, o.file)) return kExitFailed;
  if (!HasLiveOutputPath(s.doc.lists)) {
    PrintMessage(err, 0, o.file + " has no tool paths to output");
    return kExitFailed;
  }

  SpoolOptions spool;
  spool.startSpooler = !o.noSpooler;
  for (const std::string& name : o.routers) {
    const int index = FindRouter(s, name);
    if (index < 0) {
      PrintMessage(err, 0, "no router named \"" + name + "\" is installed");
      return kExitFailed;
    }
    spool.routers.push_back(index);
  }
  if (!spool.routers.empty()) {
    RouterSelectDialog routers(s);
    routers.Select(spool.routers.front());
    routers.Ok();
  }
  if (!o.material.empty()) {
    std::string length, height;
    if (!SplitPair(o.material, length, height)) {
      PrintMessage(err, 0, "--material needs LENGTH,HEIGHT");
      return kExitFailed;
    }
    MaterialSizeDialog material(s);
    material.SetText(kMaterialLengthField, length);
    material.SetText(kMaterialHeightField, height);
    if (!material.CheckField(kMaterialLengthField) || !material.CheckField(kMaterialHeightField)) {
      PrintMessage(err, 0, "--material " + o.material + " is not accepted");
      return kExitFailed;
    }
    material.Ok();
  }
  if (!ApplyLayoutOptions(s, o, err)) return kExitFailed;
  if (o.start || o.end) {
    StartEndDialog positions(s);
    if (o.start) positions.Click(kFirstStartButton + *o.start);
    if (o.end) positions.Click(kFirstEndButton + *o.end);
    if (positions.Ok()) LayoutJob(s.doc);
  }

  JobOutputDialog d(s);
  const auto enter = [&](int field, const std::string& text) { return Enter(d, field, text, err); };
  if (o.message && !enter(jo::kHeaderMessage, *o.message)) return kExitFailed;
  std::string a, b;
  if (!o.pos.empty() && (!SplitPair(o.pos, a, b) || !enter(jo::kPosX, a) || !enter(jo::kPosY, b)))
    return kExitFailed;
  if (!o.inplace.empty()) {
    if (!s.doc.routing.Option(JobOutputBits::kInPlaceRepeats)) d.ToggleInPlace();
    if (!enter(jo::kCount, o.inplace)) return kExitFailed;
  }
  if (!o.park.empty() && (!SplitPair(o.park, a, b) || !enter(jo::kParkX, a) || !enter(jo::kParkY, b)))
    return kExitFailed;
  if (!o.xrep.empty() && !enter(jo::kRepX, o.xrep)) return kExitFailed;
  if (!o.yrep.empty() && !enter(jo::kRepY, o.yrep)) return kExitFailed;
  if (!o.xgap.empty() && !enter(jo::kGapX, o.xgap)) return kExitFailed;
  if (!o.ygap.empty() && !enter(jo::kGapY, o.ygap)) return kExitFailed;
  if (o.maxSpeed && !d.PlotAtMaxSpeed()) d.ToggleMaxSpeed();
  if (o.allPasses && !d.PlotAllPasses()) d.ToggleAllPasses();
  if (d.End(o.plot ? jo::kPlot : jo::kRout) == 0) return kExitFailed;  // the dialog said why

  std::vector<SpooledJob> spooled;
  std::string failure;
  if (!SpoolJob(s, spool, &spooled, &failure)) {
    ShowMessage(services, 0, kSpoolWriteError, kErrorBox, failure);
    return kExitFailed;
  }
  for (const SpooledJob& j : spooled) out << j.routerFile << "\n" << j.paramFile << "\n";
  return spooled.empty() ? kExitFailed : kExitOk;
}

}  // namespace orv::cli
