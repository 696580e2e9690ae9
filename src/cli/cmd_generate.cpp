// `generate FILE -o OUT.RJF --kind KIND`: one press of "&Generate" in the
// kind's dialog, for the shapes chosen on the command line, then Save As.
//
// The values go through the dialog model exactly as typed into its fields,
// so its checks and replacements are the desktop program's. A typed value
// the dialog replaces is refused: the desktop user sees the replacement
// before pressing again, a script would not. With --accept-replacements, and
// for the values the user did not type, the replacement is noted and the
// press repeated as a user would press again.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/save.h"
#include "app/session.h"
#include "app/startup.h"
#include "cli_services.h"
#include "commands.h"
#include "dialogs/parameter_dialogs.h"
#include "model/object_lists.h"
#include "settings/display_units.h"
#include "toolpaths/generation.h"

namespace orv::cli {

namespace {

using F = ParamField;
using C = ParamCheckBox;

struct FieldOption {
  const char* name;
  F field;
  const char* help;
};
constexpr FieldOption kFieldOptions[] = {
    {"--depth", F::kTotalDepth, "Total depth"},
    {"--per-pass", F::kDepthPerPass, "Depth of one pass"},
    {"--feed", F::kBasicFeed, "Feed speed of the basic cut"},
    {"--plunge", F::kBasicPlunge, "Plunge speed of the basic cut"},
    {"--finish-feed", F::kFinishFeed, "Feed speed of the finish cut"},
    {"--finish-plunge", F::kFinishPlunge, "Plunge speed of the finish cut"},
    {"--finish-amount", F::kFinishAmount, "Material the finish cut takes"},
    {"--web-amount", F::kWebAmount, "Web amount"},
    {"--gap", F::kGap, "Inlay gap"},
    {"--lip-width", F::kLipWidth, "Inlay shoulder width"},
    {"--lip-height", F::kLipHeight, "Inlay shoulder height"},
    {"--overlap", F::kOverlap, "Cleanout overlap between hatch lines, percent"},
    {"--safety", F::kSafetyDistance, "Cleanout safety distance, percent"},
    {"--dwell", F::kDwellTime, "Dwell at the bottom of each hole, seconds"},
};

struct CheckOption {
  const char* on;
  const char* off;
  C box;
  const char* help;
};
constexpr CheckOption kCheckOptions[] = {
    {"--finish-cut", "--no-finish-cut", C::kFinishCut, "A finish cut follows the basic cut"},
    {"--climb", "--no-climb", C::kClimbMilling, "Climb milling"},
    {"--lead", "--no-lead", C::kLeadInOut, "Lead in and out"},
    {"--inlay", "--no-inlay", C::kInlay, "Inlay cut"},
    {"--diagonals", "--no-diagonals", C::kUseDiagonals, "Join cleanout hatch lines diagonally"},
};

const std::map<std::string, int>& Kinds() {
  static const std::map<std::string, int> kinds = {{"engrave", tp::KIND_ENGRAVE},
                                                   {"male", tp::KIND_MALE},
                                                   {"female", tp::KIND_FEMALE},
                                                   {"cleanout", tp::KIND_CLEANOUT},
                                                   {"drill", tp::KIND_DRILL}};
  return kinds;
}

const char* OptionOf(F f) {
  for (const FieldOption& o : kFieldOptions)
    if (o.field == f) return o.name;
  return "?";
}

const char* OptionOf(C box, bool on) {
  for (const CheckOption& o : kCheckOptions)
    if (o.box == box) return on ? o.on : o.off;
  return "?";
}

int Refuse(std::ostream& err, int code, const std::string& text) {
  PrintMessage(err, 0, text);
  return code;
}

// Counts the boxes shown, to tell a run that said why it made nothing, and
// answers the one-pass question Yes when --one-pass asks for it.
class GenerateServices : public CliServices {
 public:
  GenerateServices(std::ostream& err, bool showProgress, bool onePass)
      : CliServices(err, showProgress), err_(err), onePass_(onePass) {}
  Answer MessageBox(const MessageRequest& request) override {
    if (request.number == kOnePassQuestion) {
      onePassAsked = true;
      if (onePass_) {
        err_ << "orvane: note: no depth per pass; the whole depth is cut in one pass (--one-pass)\n";
        return Answer::kYes;
      }
    }
    ++shown;
    return CliServices::MessageBox(request);
  }
  size_t shown = 0;
  bool onePassAsked = false;

 private:
  std::ostream& err_;
  bool onePass_;
};

// Positions (1-based) of "all" or "1,3,5-9"; nullopt for a malformed list
// or a position outside 1..count.
std::optional<std::vector<uint32_t>> ParseSelection(const std::string& text, uint32_t count) {
  std::vector<uint32_t> out;
  if (text == "all") {
    for (uint32_t i = 1; i <= count; ++i) out.push_back(i);
    return out;
  }
  const auto number = [](std::string_view s, uint32_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
  };
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item(text.data() + at, comma - at);
    const size_t dash = item.find('-');
    uint32_t first = 0, last = 0;
    if (dash == std::string_view::npos) {
      if (!number(item, first)) return std::nullopt;
      last = first;
    } else if (!number(item.substr(0, dash), first) || !number(item.substr(dash + 1), last)) {
      return std::nullopt;
    }
    if (first < 1 || last < first || last > count) return std::nullopt;
    for (uint32_t i = first; i <= last; ++i) out.push_back(i);
    at = comma + 1;
  }
  return out;
}

// Selects the live shapes at the given positions and nothing else; the
// paths are deselected as the menu command does before its dialog.
void SelectShapes(ObjectLists& l, const std::vector<uint32_t>& positions) {
  DeselectAll(l, kDesignList);
  DeselectAll(l, kPathList);
  std::vector<ObjectHandle> live;
  for (uint32_t i = 0; i < l.design.count; ++i) {
    const ObjectHandle h = l.At(kDesignList, i);
    if (auto r = RecordOf(l.heap, h); r && !r->Has(OF_DELETED)) live.push_back(h);
  }
  for (uint32_t p : positions) RecordOf(l.heap, live[p - 1])->Set(OF_SELECTED);
}

// The tool-table entry a --tool value names: a description (letter case
// ignored), else a size in display units, exact or as the tool list shows
// it. nullopt with `why` when it names no tool, or more than one.
std::optional<size_t> FindToolByText(const ParameterDialog& d, const std::string& text,
                                     const DisplayUnits& du, std::string& why) {
  const ToolTable& t = d.Tools();
  std::vector<size_t> found;
  for (size_t i = 0; i < t.count; ++i)
    if (EqualIgnoringCase(t.entries[i].description, text)) found.push_back(i);
  if (found.empty() && IsRealText(text)) found = ToolsOfShownSize(t, NumberOfText(text), du);
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    why = "no such tool in the tool table";
  } else {
    why = "ambiguous, it names";
    for (size_t k = 0; k < found.size(); ++k)
      why += (k == 0                  ? " \""
              : k + 1 == found.size() ? " and \""
                                      : ", \"") +
             FormatToolLine(t.entries[found[k]], du) + "\"";
    why += "; give the description";
  }
  return std::nullopt;
}

// Every option must belong to the kind's dialog; the message of the first
// that does not, or "".
std::string ForeignOption(const ParameterDialog& d, const GenerateOptions& opts) {
  for (const auto& [field, text] : opts.fields)
    if (!d.HasField(static_cast<F>(field))) return OptionOf(static_cast<F>(field));
  for (const auto& [box, on] : opts.checks)
    if (!d.HasCheckBox(static_cast<C>(box))) return OptionOf(static_cast<C>(box), on);
  if (opts.vertical && d.Kind() != tp::KIND_CLEANOUT) return "--vertical";
  if (opts.horizontal && d.Kind() != tp::KIND_CLEANOUT) return "--horizontal";
  if (!opts.finishTool.empty() && !d.HasCheckBox(C::kFinishCut)) return "--finish-tool";
  return "";
}

}  // namespace

CLI::App* AddGenerateCommand(CLI::App& app, GenerateOptions& opts) {
  CLI::App* c =
      app.add_subcommand("generate", "Generate tool paths for shapes of a design or job and save the job");
  c->add_option("FILE", opts.file, "Design (.plt, .svg) or job (.RJF) file")->required();
  c->add_option("-o,--output", opts.output, "Job file to write (.RJF)")->required();
  c->add_option("--kind", opts.kind, "engrave, male, female, cleanout or drill")
      ->required()
      ->check(CLI::IsMember({"engrave", "male", "female", "cleanout", "drill"}));
  c->add_option("--select", opts.select, "Shapes: all, or positions such as 1,3,5-9")->capture_default_str();
  c->add_option("--tool", opts.tool, "Basic tool: a tool-table description, or its size in display units");
  c->add_option("--finish-tool", opts.finishTool, "Finish tool: a description, or its size in display units");
  for (const FieldOption& o : kFieldOptions) {
    const int field = static_cast<int>(o.field);
    c->add_option_function<std::string>(
        o.name,
        [&opts, field](const std::string& v) {
          opts.fields.push_back({field, v});
        },
        o.help);
  }
  for (const CheckOption& o : kCheckOptions) {
    const int box = static_cast<int>(o.box);
    CLI::Option* on = c->add_flag_function(
        o.on,
        [&opts, box](int64_t) {
          opts.checks.push_back({box, true});
        },
        o.help);
    c->add_flag_function(o.off, [&opts, box](int64_t) { opts.checks.push_back({box, false}); })->excludes(on);
  }
  CLI::Option* vertical = c->add_flag("--vertical", opts.vertical, "Cleanout hatches vertically");
  c->add_flag("--horizontal", opts.horizontal, "Cleanout hatches horizontally")->excludes(vertical);
  c->add_flag("--one-pass", opts.onePass,
              "With a depth and no depth per pass, cut the whole depth in one pass");
  c->add_flag("--accept-replacements", opts.acceptReplacements,
              "Take the dialog's replacement for a value out of range, with a note");
  return c;
}

int RunGenerate(const GlobalOptions& global, const GenerateOptions& opts, std::ostream& out,
                std::ostream& err) {
  const auto kindIt = Kinds().find(opts.kind);
  if (kindIt == Kinds().end()) return Refuse(err, kExitUsage, "unknown kind " + opts.kind);

  GenerateServices services(err, ShowsProgress(global), opts.onePass);
  Session session(services, ConfigPathsFor(ResolveConfigDir(global.configDir)), ProgramMode::kNormal,
                  global.measure);
  session.settingsWritable = false;  // the defaults in the settings stay as they are
  if (!LoadSettingsAtStart(session)) return kExitFailed;
  if (!OpenNamedDocument(session, opts.file, global.read)) return kExitFailed;

  ObjectLists& lists = session.doc.lists;
  const uint32_t shapes = CountLive(lists.heap, lists.design.block);
  const std::optional<std::vector<uint32_t>> chosen = ParseSelection(opts.select, shapes);
  if (!chosen)
    return Refuse(err, kExitUsage,
                  "--select " + opts.select + ": give all, or positions from 1 to " + std::to_string(shapes) +
                      " such as 1,3,5-9");
  SelectShapes(lists, *chosen);

  std::optional<ParameterDialog> dialog =
      ParameterDialog::OpenDefault(session.services, session, kindIt->second);
  if (!dialog) return Refuse(err, kExitFailed, "no dialog for kind " + opts.kind);
  ParameterDialog& d = *dialog;
  if (const std::string foreign = ForeignOption(d, opts); !foreign.empty())
    return Refuse(err, kExitUsage, foreign + " does not apply to " + opts.kind);

  const DisplayUnits du = DisplayUnitsOf(session.settings);
  std::string why;
  if (!opts.tool.empty()) {
    const std::optional<size_t> t = FindToolByText(d, opts.tool, du, why);
    if (!t) return Refuse(err, kExitFailed, "--tool " + opts.tool + ": " + why);
    d.ChooseBasicTool(*t);
  }
  if (!opts.finishTool.empty()) {
    const std::optional<size_t> t = FindToolByText(d, opts.finishTool, du, why);
    if (!t) return Refuse(err, kExitFailed, "--finish-tool " + opts.finishTool + ": " + why);
    d.ChooseFinishTool(*t);
  }
  for (const auto& [box, on] : opts.checks)
    if (d.Checked(static_cast<C>(box)) != on) d.Click(static_cast<C>(box));
  // Without a chosen tool Generate would keep whatever size the record held
  // (none at all in a fresh run) and cut with it.
  if (!d.BasicTool())
    return Refuse(
        err, kExitFailed,
        "no tool is chosen: the " + opts.kind + " defaults name none of the tool table; give --tool");
  if (d.Checked(C::kFinishCut) && !d.FinishTool())
    return Refuse(err, kExitFailed,
                  "the finish cut has no tool: the defaults name none of the tool table; give --finish-tool");
  if (opts.vertical) d.ChooseDirection(kDirectionVertical);
  if (opts.horizontal) d.ChooseDirection(kDirectionHorizontal);
  for (const auto& [field, text] : opts.fields) d.SetFieldText(static_cast<F>(field), text);

  const auto typed = [&opts](F field) {
    return std::any_of(opts.fields.begin(), opts.fields.end(),
                       [field](const auto& f) { return static_cast<F>(f.first) == field; });
  };

  // Press Generate until the dialog takes the values; a press that replaced
  // nothing was stopped by an empty or malformed field, or by a question.
  constexpr int kMaxPresses = 8;
  ParamDialogOutcome outcome;
  for (int press = 0; press < kMaxPresses && outcome.result != ParamDialogResult::kGenerate; ++press) {
    std::vector<std::pair<F, std::string>> before;
    for (const FieldOption& o : kFieldOptions)
      if (d.HasField(o.field)) before.push_back({o.field, d.FieldText(o.field)});
    const size_t shownBefore = services.shown;
    outcome = d.Generate(session.generationParams);
    if (outcome.result == ParamDialogResult::kGenerate) break;
    if (services.shown != shownBefore) {
      // The dialog asked, and the answer was No.
      if (services.onePassAsked)
        return Refuse(err, kExitFailed, "give --per-pass, or --one-pass to cut the whole depth in one pass");
      return kExitFailed;
    }
    bool replaced = false;
    for (const auto& [field, text] : before) {
      const std::string& now = d.FieldText(field);
      // Speeds and dwell times are rewritten in their own format on every press.
      if (text == now || (IsRealText(text) && IsRealText(now) && NumberOfText(text) == NumberOfText(now)))
        continue;
      const size_t shown = now.find_first_not_of(' ');
      const std::string replacement = shown == std::string::npos ? now : now.substr(shown);
      if (typed(field) && !opts.acceptReplacements)
        return Refuse(err, kExitFailed,
                      std::string(OptionOf(field)) + " " + text + " is out of range; the dialog would use " +
                          replacement + " (--accept-replacements takes it)");
      err << "orvane: note: " << OptionOf(field) << " " << text << " is out of range; " << replacement
          << " is used\n";
      replaced = true;
    }
    if (!replaced) {
      const F bad = d.FocusRequest().value_or(F::kTotalDepth);
      return Refuse(err, kExitUsage,
                    std::string(OptionOf(bad)) + " \"" + d.FieldText(bad) + "\" is not a number");
    }
  }
  if (outcome.result != ParamDialogResult::kGenerate || !outcome.params)
    return Refuse(err, kExitFailed, "the dialog did not take the values");

  session.generationParams = *outcome.params;
  const size_t shownBefore = services.shown;
  const bool ran = GenerateNew(session.doc, session.shell, session.services, session.settings,
                               session.generationParams) != 0;
  std::map<int, uint32_t> made;
  uint32_t total = 0;
  for (uint32_t i = 0; i < lists.path.count; ++i) {
    auto r = RecordOf(lists.heap, lists.At(kPathList, i));
    if (!r || r->Has(OF_DELETED) || !r->Has(OF_NEW)) continue;
    ++made[r->Type()];
    ++total;
  }
  // A failed run writes no job, whatever it may have left.
  if (total == 0 || !ran) {
    if (services.shown != shownBefore) return kExitFailed;  // the run has said why
    return Refuse(err, kExitFailed, "no tool paths were made for the selected shapes");
  }
  out << "paths made: " << total;
  const char* sep = " (";
  for (const auto& [type, n] : made) {
    out << sep << "type " << type << ": " << n;
    sep = ", ";
  }
  out << ")\n";

  if (!SaveJobAs(session, opts.output, false)) return kExitFailed;
  out << "job written to " << session.shell.documentPath << "\n";
  return kExitOk;
}

}  // namespace orv::cli
