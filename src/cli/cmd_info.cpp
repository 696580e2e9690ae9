// `info FILE`: what Open would read, summarised.
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <vector>

#include "commands.h"
#include "json_writer.h"
#include "model/design_import.h"
#include "platform/bytes.h"
#include "platform/design_file.h"
#include "shell/string_table.h"

namespace orv::cli {

namespace {

constexpr int kNotValidFile = 838;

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

struct Summary {
  uint32_t shapes = 0;
  std::map<int, uint32_t> pathsByType;
  uint32_t paths = 0;
  std::vector<GroupSummary> groups;
  DesignExtents extents;
};

ToolSummary ToolAt(const uint8_t* group, size_t descAt, size_t sizeAt) {
  ToolSummary t;
  const char* d = reinterpret_cast<const char*>(group + descAt);
  t.description.assign(d, strnlen(d, tp::kToolDescSize - 1));
  t.size = LoadF64(group + sizeAt);
  t.named = !(t.description.empty() && t.size == -1.0);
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
  return s;
}

void PrintText(std::ostream& out, const std::string& path, const Summary& s) {
  char line[256];
  out << "file: design\n";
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
}

void PrintJson(std::ostream& out, const Summary& s) {
  JsonWriter j;
  j.BeginObject();
  j.Key("file").String("design");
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
  j.EndObject();
  out << j.Text() << "\n";
}

}  // namespace

int RunInfo(const GlobalOptions& /*global*/, const InfoOptions& opts, std::ostream& out, std::ostream& err) {
  Document doc;
  const int result = LoadDesignFile(doc, opts.file);
  if (result != kDesignOk) {
    PrintMessage(err, kNotValidFile, std::string(StringById(kNotValidFile)) + "\n" + opts.file);
    err << "(" << DesignFileResultText(result) << ")\n";
    return kExitFailed;
  }
  const Summary s = Summarise(doc);
  if (opts.json) {
    PrintJson(out, s);
  } else {
    PrintText(out, opts.file, s);
  }
  return kExitOk;
}

}  // namespace orv::cli
