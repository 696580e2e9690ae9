// `info FILE`: what Open would read, summarised.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <vector>

#include "cli_services.h"
#include "commands.h"
#include "model/document_open.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "json_writer.h"
#include "model/job_file.h"
#include "platform/bytes.h"
#include "platform/design_file.h"
#include "shell/string_table.h"

namespace orv::cli {

namespace {

struct ToolSummary {
  std::string description;
  double size = 0;
  bool named = false;  // a size of -1 with no description names no tool
};

struct GroupSummary {
  uint16_t kind = 0;
  ToolSummary basic, finish;
  uint32_t members = 0;
};

// The panels the job is cut in: cutlines in inches, job coordinates.
struct Division {
  unsigned columns = 1, rows = 1;
  unsigned paneling = 0;
  bool overlap = false;
  double overlapInches = 0;
  std::vector<double> rowCutlines, columnCutlines;
};

Division DivisionOf(const RoutingParams& p) {
  Division d;
  d.columns = std::clamp<unsigned>(p.verticalPanels, 1, kMaxBands);
  d.rows = std::clamp<unsigned>(p.horizontalPanels, 1, kMaxBands);
  d.paneling = p.Flag(LayoutFlags::kPaneling);
  d.overlap = p.Flag(LayoutFlags::kDoOverlap) != 0;
  d.overlapInches = p.overlap;
  for (unsigned i = 0; i + 1 < d.rows; ++i) d.rowCutlines.push_back(p.rowBands[i].end * 0.001);
  for (unsigned i = 0; i + 1 < d.columns; ++i) d.columnCutlines.push_back(p.columnBands[i].end * 0.001);
  return d;
}

void PrintDivision(std::ostream& out, const Division& d) {
  char line[64];
  std::snprintf(line, sizeof line, "%.3f in", d.overlapInches);
  out << "panels: " << d.columns << " x " << d.rows << " (columns x rows), paneling " << d.paneling
      << ", overlap " << (d.overlap ? line : "off") << "\n";
  auto cutlines = [&](const char* name, const std::vector<double>& at) {
    if (at.empty()) return;
    out << "  " << name << " cutlines at";
    for (double v : at) {
      std::snprintf(line, sizeof line, " %.3f", v);
      out << line;
    }
    out << " in\n";
  };
  cutlines("horizontal", d.rowCutlines);
  cutlines("vertical", d.columnCutlines);
}

void DivisionJson(JsonWriter& j, const Division& d) {
  j.Key("panels").BeginObject();
  j.Key("columns").Int(d.columns).Key("rows").Int(d.rows).Key("paneling").Int(d.paneling);
  j.Key("overlap").Bool(d.overlap).Key("overlap_in").Number(d.overlapInches);
  j.Key("horizontal_cutlines_in").BeginArray();
  for (double v : d.rowCutlines) j.Number(v);
  j.EndArray();
  j.Key("vertical_cutlines_in").BeginArray();
  for (double v : d.columnCutlines) j.Number(v);
  j.EndArray();
  j.EndObject();
}

struct Summary {
  uint32_t shapes = 0;
  std::map<int, uint32_t> pathsByType;
  uint32_t paths = 0;
  std::vector<GroupSummary> groups;
  DesignExtents extents;
  Division division;
  bool job = false;  // one of our job files, not a design
};

ToolSummary ToolAt(const uint8_t* group, size_t descAt, size_t sizeAt) {
  ToolSummary t;
  const char* d = reinterpret_cast<const char*>(group + descAt);
  t.description.assign(d, strnlen(d, tp::kToolDescSize - 1));
  t.size = LoadF64(group + sizeAt);
  // No tool: a size of -1 (never chosen) or an empty description with no size.
  t.named = !(t.description.empty() && (t.size == -1.0 || t.size == 0.0));
  return t;
}

Summary Summarise(Document& doc) {
  Summary s;
  ObjectLists& l = doc.lists;
  s.shapes = CountLive(l.heap, l.design.block);
  for (uint32_t i = 0; i < l.path.count; ++i) {
    auto r = RecordOf(l.heap, l.At(kPathList, i));
    if (!r || r->Has(OF_DELETED)) continue;
    ++s.pathsByType[r->Type()];
    ++s.paths;
  }
  for (uint32_t i = 0; i < l.group.count; ++i) {
    const ObjectHandle g = l.At(kGroupList, i);
    auto ref = GroupOf(l.heap, g);
    if (!ref) continue;
    GroupSummary gs;
    gs.kind = ref->Kind();
    gs.basic = ToolAt(l.heap.Data(g), tp::kBasicToolDesc, tp::kBasicToolSize);
    gs.finish = ToolAt(l.heap.Data(g), tp::kFinishToolDesc, tp::kFinishToolSize);
    gs.members = HandleCount(l.heap, ref->MemberList());
    s.groups.push_back(gs);
  }
  s.extents = doc.extents;
  s.division = DivisionOf(doc.routing);
  return s;
}

void PrintText(std::ostream& out, const std::string& path, const Summary& s, const RouterTable& routers) {
  char line[256];
  out << "file: " << (s.job ? "job" : "design") << "\n";
  out << "path: " << path << "\n";
  out << "shapes: " << s.shapes << "\n";
  out << "paths: " << s.paths;
  if (!s.pathsByType.empty()) {
    const char* sep = " (";
    for (const auto& [type, n] : s.pathsByType) {
      out << sep << "type " << type << ": " << n;
      sep = ", ";
    }
    out << ")";
  }
  out << "\n";
  out << "groups: " << s.groups.size() << "\n";
  for (const GroupSummary& g : s.groups) {
    out << "  kind " << g.kind << ", members " << g.members;
    if (g.basic.named) {
      std::snprintf(line, sizeof line, ", basic tool \"%s\" %.3f in", g.basic.description.c_str(), g.basic.size);
      out << line;
    }
    if (g.finish.named) {
      std::snprintf(line, sizeof line, ", finish tool \"%s\" %.3f in", g.finish.description.c_str(), g.finish.size);
      out << line;
    }
    out << "\n";
  }
  const DesignExtents& e = s.extents;
  std::snprintf(line, sizeof line, "extents: %.3f %.3f %.3f %.3f in (xmin ymin xmax ymax)\n", e.xmin, e.ymin,
                e.xmax, e.ymax);
  out << line;
  std::snprintf(line, sizeof line, "size: %.3f x %.3f in (width x height)\n", e.width, e.height);
  out << line;
  PrintDivision(out, s.division);
  out << "routers: " << routers.entries.size() << "\n";
  for (size_t i = 0; i < routers.entries.size(); ++i) {
    const RouterEntry& r = routers.entries[i];
    std::snprintf(line, sizeof line,
                  "  %s%s: step %g in, bed %g x %g in, type %d, kind %d, max feed %g, max plunge %g in/min\n",
                  r.name.c_str(), static_cast<int>(i) == routers.current ? " (current)" : "", r.routerStep,
                  r.bedLength, r.bedHeight, r.routerType, r.routerKind, r.maxFeed, r.maxPlunge);
    out << line;
  }
}

void PrintJson(std::ostream& out, const Summary& s, const RouterTable& routers) {
  JsonWriter j;
  j.BeginObject();
  j.Key("file").String(s.job ? "job" : "design");
  j.Key("shapes").Int(s.shapes);
  j.Key("paths").BeginObject();
  for (const auto& [type, n] : s.pathsByType) j.Key(std::to_string(type)).Int(n);
  j.EndObject();
  j.Key("groups").BeginArray();
  auto tool = [&](const ToolSummary& t) {
    if (!t.named) {
      j.Null();
      return;
    }
    j.BeginObject().Key("description").String(t.description).Key("size").Number(t.size).EndObject();
  };
  for (const GroupSummary& g : s.groups) {
    j.BeginObject();
    j.Key("kind").Int(g.kind);
    j.Key("basic_tool");
    tool(g.basic);
    j.Key("finish_tool");
    tool(g.finish);
    j.Key("members").Int(g.members);
    j.EndObject();
  }
  j.EndArray();
  const DesignExtents& e = s.extents;
  j.Key("extents_in").BeginArray().Number(e.xmin).Number(e.ymin).Number(e.xmax).Number(e.ymax).EndArray();
  DivisionJson(j, s.division);
  j.Key("routers").BeginArray();
  for (const RouterEntry& r : routers.entries) {
    j.BeginObject();
    j.Key("name").String(r.name);
    j.Key("step").Number(r.routerStep);
    j.Key("bed_length").Number(r.bedLength);
    j.Key("bed_height").Number(r.bedHeight);
    j.Key("type").Int(r.routerType);
    j.Key("kind").Int(r.routerKind);
    j.Key("max_feed").Number(r.maxFeed);
    j.Key("max_plunge").Number(r.maxPlunge);
    j.EndObject();
  }
  j.EndArray();
  j.Key("current_router").Int(routers.current);
  j.EndObject();
  out << j.Text() << "\n";
}

}  // namespace

int RunInfo(const GlobalOptions& global, const InfoOptions& opts, std::ostream& out, std::ostream& err) {
  CliServices services(err, ShowsProgress(global));
  Session session(services, ConfigPathsFor(ResolveConfigDir(global.configDir)), ProgramMode::kNormal,
                  global.measure);
  session.settingsWritable = false;  // looking at a file changes no settings
  if (!LoadSettingsAtStart(session)) return kExitFailed;
  if (!OpenNamedDocument(session, opts.file)) return kExitFailed;

  Summary s = Summarise(session.doc);
  s.job = IsJobFile(session.shell.documentPath);
  if (opts.json) {
    PrintJson(out, s, session.settings.routers);
  } else {
    PrintText(out, session.shell.documentPath, s, session.settings.routers);
  }
  return kExitOk;
}

}  // namespace orv::cli
