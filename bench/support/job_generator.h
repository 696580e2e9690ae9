#pragma once
// A large generated sign for benchmarks and for the tests that compare a fast
// path with its plain form: a grid of round letters (every other one with a
// hole), each engraved, cut male with a finish pass, or cleared out with
// hatch lines inside its outline, in three generation groups that share
// tools. Letters may sit on an exact grid, where many distances tie, or be
// jittered.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/services.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "settings/toolpath_params.h"
#include "sign_generator.h"

namespace orv::bench {

// Services for a run nobody watches: every question gets its default.
class SilentServices : public Services {
 public:
  Answer MessageBox(const MessageRequest&) override { return Answer::kOk; }
  void Beep() override {}
  void SetWaitCursor(bool) override {}
  void YieldToOthers() override {}
  void ShowStatus(std::string_view) override {}
  void ClearStatus() override {}
  void OpenProgress(std::string_view) override {}
  void StepProgress(int) override {}
  bool ProgressStopRequested() override { return false; }
  void CloseProgress() override {}
  std::optional<std::string> ChooseOpenFile(const FileChooserRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseSaveFile(const FileChooserRequest&) override { return std::nullopt; }
  bool PutClipboard(std::string_view, std::span<const uint8_t>) override { return false; }
  std::optional<std::vector<uint8_t>> GetClipboard(std::string_view) override { return std::nullopt; }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return false; }
};

struct SignJobSpec {
  size_t targetPaths = 20000;  // letters are added until the job has at least this many paths
  int hatchRows = 16;          // hatch rows across a cleared-out letter
  double webInches = 0.02;     // left under the male rough pass; 0: the rough pass goes full depth
  bool jitter = true;          // letters off the exact grid
  uint32_t seed = 1;
  unsigned startPosition = kBottomLeft;
  // A plaque outline cut through around all letters and a hole drilled at
  // every letter's centre, each in a run of its own.
  bool mounted = false;
};

struct SignJob {
  size_t letters = 0;
  size_t paths = 0;
  ObjectHandle engraveGroup = 0, maleGroup = 0, cleanoutGroup = 0, drillGroup = 0, plaqueGroup = 0;
};

namespace detail {

inline ToolpathParams Params(uint16_t kind, const ToolEntry& basic, const ToolEntry& finish, double depth) {
  ToolpathParams p;
  p.SetKind(static_cast<int16_t>(kind));
  p.SetBasicTool(basic);
  p.SetFinishTool(finish);
  p.SetTotalDepth(depth);
  p.SetDepthPerPass(0.1);
  p.SetBasicTravelSpeed(300);
  p.SetBasicPlungeSpeed(100);
  p.SetFinishTravelSpeed(200);
  p.SetFinishPlungeSpeed(80);
  return p;
}

inline ObjectHandle AddGroup(Session& s, const ToolpathParams& p) {
  const ObjectHandle g = NewGroup(s.doc.lists, kGroupList);
  if (g) std::copy(p.bytes.begin(), p.bytes.end(), s.doc.lists.heap.Data(g));
  return g;
}

inline bool AddPath(Session& s, ObjectHandle h, uint8_t type, ObjectHandle group, ObjectHandle source,
                    SignJob& job) {
  if (!h) return false;
  RecordRef r(s.doc.lists.heap.Data(h));
  r.SetType(type);
  r.SetGroup(group);
  r.SetSource(source);
  if (!AppendToList(s.doc.lists, kPathList, h)) return false;
  ++job.paths;
  return true;
}

}  // namespace detail

// Replaces the session's document and tool table with the generated sign.
inline SignJob GenerateSignJob(Session& s, const SignJobSpec& spec) {
  using namespace detail;
  SignJob job;
  ResetObjectLists(s.doc.lists);
  HandleHeap& heap = s.doc.lists.heap;
  const ToolEntry engraver{"1/8 V engraver", 0.125}, straight{"1/4 straight", 0.25},
      finisher{"1/8 finish", 0.125};
  s.tools = {};
  s.tools.Append(engraver);
  s.tools.Append(straight);
  s.tools.Append(finisher);

  job.engraveGroup = AddGroup(s, Params(tp::KIND_ENGRAVE, engraver, engraver, 0.05));
  ToolpathParams male = Params(tp::KIND_MALE, straight, finisher, 0.25);
  male.SetFinishCut(true);
  male.SetWebAmount(spec.webInches);
  job.maleGroup = AddGroup(s, male);
  job.cleanoutGroup = AddGroup(s, Params(tp::KIND_CLEANOUT, straight, straight, 0.125));
  if (spec.mounted) {
    job.drillGroup = AddGroup(s, Params(tp::KIND_DRILL, straight, straight, 0.25));
    job.plaqueGroup = AddGroup(s, Params(tp::KIND_MALE, straight, straight, 0.25));
  }

  std::mt19937 rng(spec.seed);
  std::uniform_real_distribution<double> shake(-150, 150);
  constexpr double kPitch = 1200, kRadius = 400, kHole = 180;
  const size_t columns =
      static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(spec.targetPaths) / 8.0))) + 1;
  double xmax = 0, ymax = 0;
  for (size_t i = 0; job.paths < spec.targetPaths; ++i) {
    const double cx =
        kPitch * static_cast<double>(i % columns) + kPitch + (spec.jitter ? std::round(shake(rng)) : 0);
    const double cy =
        kPitch * static_cast<double>(i / columns) + kPitch + (spec.jitter ? std::round(shake(rng)) : 0);
    const bool hole = i % 2 == 0;
    const double r = kRadius + (spec.jitter ? std::round(shake(rng) / 4) : 0);
    xmax = std::max(xmax, cx + 2 * kRadius);
    ymax = std::max(ymax, cy + 2 * kRadius);

    const ObjectHandle shape =
        BuildRecord(heap, {signgen::Ellipse(cx, cy, r, r)}, PT_SHAPE, OF_VISIBLE, CONTOUR_OUTER);
    if (!shape || !AppendToList(s.doc.lists, kDesignList, shape)) break;
    auto add = [&](double radius, bool inner, uint8_t type, ObjectHandle group) {
      return AddPath(s,
                     BuildRecord(heap, {signgen::Ellipse(cx, cy, radius, radius, inner)}, type, OF_VISIBLE,
                                 inner ? CONTOUR_INNER : CONTOUR_OUTER),
                     type, group, shape, job);
    };
    bool ok = true;
    switch (i % 3) {
      case 0:
        ok = add(r, false, PT_ENGRAVE, job.engraveGroup) &&
             (!hole || add(kHole, true, PT_ENGRAVE, job.engraveGroup));
        break;
      case 1:
        ok = add(r + 60, false, PT_MALE_BASIC, job.maleGroup) &&
             add(r + 20, false, PT_MALE_FINISH, job.maleGroup) &&
             (!hole || (add(kHole - 60, true, PT_MALE_BASIC, job.maleGroup) &&
                        add(kHole - 20, true, PT_MALE_FINISH, job.maleGroup)));
        break;
      default: {
        ok = add(r - 60, false, PT_CLEAN_FINISH, job.cleanoutGroup) &&
             (!hole || add(kHole + 60, true, PT_CLEAN_FINISH, job.cleanoutGroup));
        const double outer = r - 100, inner = kHole + 100;
        for (int row = 0; ok && row < spec.hatchRows; ++row) {
          const double dy = -outer + (2 * outer) * (row + 0.5) / spec.hatchRows;
          const double xo = std::floor(std::sqrt(outer * outer - dy * dy));
          std::vector<std::pair<double, double>> spans;
          if (hole && std::fabs(dy) < inner) {
            const double xi = std::ceil(std::sqrt(inner * inner - dy * dy));
            spans = {{-xo, -xi}, {xi, xo}};
          } else {
            spans = {{-xo, xo}};
          }
          for (auto [a, b] : spans) {
            if (row % 2) std::swap(a, b);
            const double y = std::round(cy + dy);
            ok = ok &&
                 AddPath(s,
                         MakeLineRecord(heap, (cx + a) / 1000, y / 1000, (cx + b) / 1000, y / 1000, 1.0, 1.0),
                         PT_CLEAN_LINE, job.cleanoutGroup, shape, job);
          }
        }
      }
    }
    if (ok && spec.mounted)
      ok = AddPath(s,
                   MakeLineRecord(heap, (cx - 125) / 1000, cy / 1000, (cx + 125) / 1000, cy / 1000, 1.0, 1.0),
                   PT_DRILL, job.drillGroup, shape, job);
    ++job.letters;
    if (!ok) break;
  }
  if (spec.mounted) {
    const std::vector<WorldPoint> corners{
        {300, 300}, {xmax - 100, 300}, {xmax - 100, ymax - 100}, {300, ymax - 100}};
    AddPath(s, BuildRecord(heap, {signgen::Polygon(corners)}, PT_MALE_BASIC, OF_VISIBLE, CONTOUR_OUTER),
            PT_MALE_BASIC, job.plaqueGroup, 0, job);
  }

  DesignExtents& e = s.doc.extents;
  e = {};
  e.xmax = xmax / 1000;
  e.ymax = ymax / 1000;
  e.width = e.widthCopy = e.xmax;
  e.height = e.ymax;
  s.doc.routing.SetFlag(LayoutFlags::kStart, spec.startPosition);
  return job;
}

// A new zero-terminated block of the live paths in PathList order, as the
// output pipeline hands them to the organiser; 0 when memory is short.
inline ObjectHandle PathCandidates(Session& s) {
  HandleHeap& heap = s.doc.lists.heap;
  const HandleList& paths = s.doc.lists.path;
  const ObjectHandle block = heap.Alloc((paths.count + 1) * sizeof(ObjectHandle));
  if (block) AppendLiveNoMaterial(heap, paths.block, block);
  return block;
}

}  // namespace orv::bench
