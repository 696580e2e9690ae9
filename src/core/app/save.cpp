#include "app/save.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "app/session.h"
#include "base/menu_state.h"
#include "base/numeric.h"
#include "base/string_table.h"
#include "files/design_file.h"
#include "files/job_file.h"
#include "model/object_lists.h"
#include "settings/tool_table.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr MessageStyle kPlainBox{Buttons::kOk, Icon::kNone, false};
constexpr MessageStyle kHandBox{Buttons::kOk, Icon::kHand, false};

bool IsInside(const fs::path& dir, const fs::path& root) {
  std::error_code ec;
  const fs::path d = fs::weakly_canonical(dir, ec);
  if (ec) return false;
  const fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  auto di = d.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++di) {
    if (ri->empty()) continue;  // the trailing "" of a root that ends in '/'
    if (di == d.end() || *di != *ri) return false;
  }
  return true;
}

// What a chooser answered, as a full path: relative answers are taken from
// the program's current directory.
std::string ChosenPath(const Session& s, const std::string& chosen) {
  return (fs::path(s.shell.currentDir) / chosen).lexically_normal().string();
}

std::string WithExtension(const std::string& path, const char* extension) {
  fs::path p(path);
  p.replace_extension(extension);
  return p.string();
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ProposedJobPath(const Session& s) {
  return s.shell.documentPath.empty() ? std::string() : JobPathFor(s.shell.documentPath);
}

// The fields a plot file's record must not carry, put aside and restored so
// that saving changes nothing in memory.
struct PlotFields {
  uint8_t type;
  ObjectHandle source, link, group;
  uint8_t attr;
  uint8_t secondFlags;
};

}  // namespace

int CheckJobSaveName(const Session& s, const std::string& path, bool fixedPathRule) {
  if (!EqualIgnoringCase(fs::path(path).extension().string(), ".rjf")) return kRjfExtensionOnlyMessage;
  if (fixedPathRule && s.settings.fixedPath != 0 && !s.shell.jobsDir.empty()) {
    const fs::path dir = fs::path(path).parent_path();
    if (!IsRemovablePath(dir.string()) && !IsInside(dir, s.shell.jobsDir)) return kJobsDirectoryOnlyMessage;
  }
  return 0;
}

bool SaveJob(Session& s, const std::string& path) {
  if (!WriteJob(s.doc, s.services, s.settings, path)) return false;
  s.shell.documentPath = JobPathFor(path);
  s.shell.documentFilePart = FileNameOf(s.shell.documentPath);
  s.shell.title = std::string(StringById(kProgramNameString)) + " - " + s.shell.documentFilePart;
  if (!IsRemovablePath(s.shell.currentDir)) {
    s.shell.jobsDir = s.shell.currentDir;
    s.WriteProgramString("info", "jobsdir", s.shell.jobsDir);
  }
  return true;
}

bool SaveJobAs(Session& s, const std::string& path, bool fixedPathRule) {
  if (!HasLiveShape(s.doc.lists)) {
    ShowMessage(s.services, 0, kEmptyDesignMessage, kHandBox);
    return false;
  }
  if (const int refused = CheckJobSaveName(s, path, fixedPathRule)) {
    ShowMessage(s.services, 0, refused, kPlainBox);
    return false;
  }
  if (!SaveJob(s, JobPathFor(path))) return false;
  s.shell.currentDir = s.shell.jobsDir;
  s.shell.documentChanged = 0;
  return true;
}

bool SaveAs(Session& s) {
  if (!HasLiveShape(s.doc.lists)) {
    ShowMessage(s.services, 0, kEmptyDesignMessage, kHandBox);
    return false;
  }
  FileChooserRequest request;
  request.filter = "*.rjf";
  request.defaultExtension = ".RJF";
  request.initialPath = ProposedJobPath(s);
  request.helpContext = cmd::kSaveAs;
  for (;;) {
    const auto chosen = s.services.ChooseSaveFile(request);
    if (!chosen) return false;
    const std::string path = ChosenPath(s, *chosen);
    if (const int refused = CheckJobSaveName(s, path, true)) {
      ShowMessage(s.services, 0, refused, kPlainBox);
      request.initialPath = path;
      continue;
    }
    // The chooser leaves its folder current, as the system's save dialog does.
    s.shell.currentDir = fs::path(path).parent_path().string();
    return SaveJobAs(s, path, true);
  }
}

bool Save(Session& s) {
  if (s.shell.documentPath.empty()) return SaveAs(s);
  if (!HasLiveShape(s.doc.lists)) {
    ShowMessage(s.services, 0, kEmptyDesignMessage, kHandBox);
    return false;
  }
  if (!SaveJob(s, ProposedJobPath(s))) return false;
  s.shell.documentChanged = 0;
  return true;
}

bool WritePlotRecords(ObjectLists& lists, const std::string& path, bool withPaths, uint16_t& written,
                      std::string* failure) {
  HandleHeap& heap = lists.heap;
  written = 0;
  if (CountLive(heap, lists.design.block) + (withPaths ? CountLive(heap, lists.path.block) : 0) == 0)
    return false;

  PlotFileWriter writer;
  if (writer.Create(path) != kDesignOk) {
    if (failure) *failure = writer.FailureText();
    return false;
  }
  int64_t xmin = 2000000000, ymin = 2000000000, xmax = -2000000000, ymax = -2000000000;

  // One live record as a plot-file shape; false when the writer refused it.
  auto put = [&](ObjectHandle h, bool isPath) {
    auto r = RecordOf(heap, h);
    if (!r || r->Has(OF_DELETED)) return true;
    if (isPath && (r->Type() == PT_DRILL || r->Type() == PT_DRILL_ALT)) return true;
    const Box16 b = r->Box2();
    const double sx = r->XScale(), sy = r->YScale();
    xmin = std::min<int64_t>(xmin, TruncToInt32(b.xmin * sx + r->XOffset()));
    ymin = std::min<int64_t>(ymin, TruncToInt32(b.ymin * sy + r->YOffset()));
    xmax = std::max<int64_t>(xmax, TruncToInt32(b.xmax * sx + r->XOffset()));
    ymax = std::max<int64_t>(ymax, TruncToInt32(b.ymax * sy + r->YOffset()));

    uint8_t* p = heap.Data(h);
    const size_t second = r->NodeCount() >= 2 ? rec::kHeaderSize + r->NodeAt(rec::kHeaderSize).Size() : 0;
    const PlotFields kept{r->Type(),  r->Source(), r->Link(),
                          r->Group(), r->Attr(),   second ? p[second] : uint8_t{0}};
    r->SetType(kFileShapeType);
    r->SetSource(0);
    r->SetLink(0);
    r->SetGroup(0);
    if (second) p[second] = static_cast<uint8_t>(p[second] & ~NF_CONTOUR_MASK);
    if (isPath) {
      const bool cleanout = kept.type == PT_CLEAN_LINE || kept.type == PT_CLEAN_FINISH;
      r->SetAttr(static_cast<uint8_t>(cleanout ? kept.attr | AM_CLEANOUT : kept.attr & ~AM_CLEANOUT));
    }
    const int result = writer.Append(heap, h);
    r->SetType(kept.type);
    r->SetSource(kept.source);
    r->SetLink(kept.link);
    r->SetGroup(kept.group);
    r->SetAttr(kept.attr);
    if (second) p[second] = kept.secondFlags;
    if (result != kDesignOk) return false;
    if (written < 0xFFFF) ++written;
    return true;
  };

  for (uint32_t i = 0; i < lists.design.count; ++i) {
    if (!put(lists.At(kDesignList, i), false)) return false;
  }
  for (uint32_t i = 0; withPaths && i < lists.path.count; ++i) {
    if (!put(lists.At(kPathList, i), true)) return false;
  }
  if (written == 0) return false;  // only drill marks: no plot file of nothing

  DesignHeader header;
  header.PrepareForPlotFile(written, static_cast<int32_t>(xmin), static_cast<int32_t>(ymin),
                            static_cast<int32_t>(xmax), static_cast<int32_t>(ymax));
  const ObjectHandle hh = heap.Alloc(hdr::kSize);
  if (!hh) return false;
  std::copy(header.bytes.begin(), header.bytes.end(), heap.Data(hh));
  const int appended = writer.Append(heap, hh);
  heap.Free(hh);
  if (appended == kDesignOk && writer.Finish() == kDesignOk) return true;
  if (failure) *failure = writer.FailureText();
  return false;
}

bool WritePlotFile(Session& s, const std::string& path) {
  uint16_t written = 0;
  return WritePlotRecords(s.doc.lists, path, true, written);
}

bool SavePlotFile(Session& s) {
  FileChooserRequest request;
  request.filter = "*.plt";
  request.defaultExtension = ".plt";
  request.title = StringById(kSavePlotFileTitle);
  request.helpContext = cmd::kSavePlotFile;
  request.initialPath =
      s.shell.documentPath.empty() ? std::string() : WithExtension(s.shell.documentPath, ".plt");
  const auto chosen = s.services.ChooseSaveFile(request);
  if (!chosen) return false;
  const bool ok = WritePlotFile(s, WithExtension(ChosenPath(s, *chosen), ".plt"));
  s.shell.currentDir = s.shell.jobsDir;
  return ok;
}

}  // namespace orv
