// The cutting order.
//
// The router cuts one tool's paths before it changes to the next, always
// going to the nearest path it may cut next. Which paths it may cut is the
// heart of the matter:
//
// * A pool A holds the paths that may be cut. At the start it holds the
//   rough passes, engravings, drills and clean outlines. Finish passes join
//   when their rough pass is done (the release rules of male and female
//   cuts, which follow the link the library gave each path) or, at the
//   latest, once no rough pass of their kind is left in the group. Clean
//   lines join when their outline has been cut.
// * A path that other paths link to (they lie inside it, made by its own
//   run or another: a drilled mounting hole inside the outline of a plaque)
//   and that is cut to the job's full depth would free the piece around
//   them: it stays in the pool but is held back until they are done, even
//   when that costs a tool change. Each path that is cut passes its link on
//   to the paths that linked to it, so the chain stays whole.
// * Paths that joined the pool during the work are preferred to those that
//   were there from the start: a finish pass follows its rough pass, and the
//   lines of a pocket follow its outline, before the router moves on.
// * Among the paths it may take, the nearest start point wins; a clean line
//   may be entered from either end and is reversed when its far end is
//   nearer. Of equal distances the path that joined the pool last wins, and
//   of a line's two ends, its first.
// * When the current tool has nothing left, the tool with the most paths
//   ready takes over (the lowest row of the tool table on a tie).
// * Links that ask the impossible (a path held back by one that can only
//   come after it: a rough pass cut through, around its own finish pass)
//   would stop the work. When nothing in the pool can be taken with any
//   tool, the hold-back is lifted for the paths in the pool that nothing
//   still in the pool lies inside (up the chains of links): the rough pass
//   of a letter cut out of a plaque gives way, the plaque outline around the
//   letter does not, and waits for the letter's finish pass as well. Only
//   if every path in the pool has something inside it in the pool (links
//   that go round in a circle) is the hold-back lifted for all of them.
//   Paths that no rule ever brought into the pool (a clean line with no
//   outline, say) join it when the pool runs dry, so nothing is left uncut.
//
// The plain form of this (a scan of the whole pool for every step) is
// path_organiser_reference.cpp. Here every tool has two static k-d trees over
// the start and end points of its paths, one for the paths there from the
// start and one for those that join later; a path's points are switched on
// while it is in the pool and may be taken. Everything that changes a path's
// eligibility is known at the moment of a take: the path it linked to is the
// only one whose hold-back can change. The search then costs a logarithm per
// step instead of the pool's size, and gives exactly the scan's answer,
// ties included.
#include "output/path_organiser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

#include "model/object_lists.h"
#include "model/path_reverse.h"
#include "output/organiser_rules.h"
#include "output/output_pipeline.h"

namespace orv {
namespace {

using namespace organiser;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The start and end points of a fixed set of paths, of which some are
// switched on. Finds the nearest switched-on point with the organiser's tie
// rules: smaller squared distance, then the later path in the pool, then a
// path's first node before its last.
class EndPointIndex {
 public:
  struct Entry {
    PointXY p;
    uint32_t path = 0;
    uint8_t end = 0;  // 0 first node, 1 last node
  };
  struct Hit {
    double d = std::numeric_limits<double>::infinity();
    uint32_t key = 0;
    uint32_t path = kNone;
    uint8_t end = 0;
  };

  // `where[path * 2 + end]` receives the entry's position.
  void Build(std::vector<Entry> entries, std::vector<uint32_t>& where) {
    entries_ = std::move(entries);
    const size_t n = entries_.size();
    boxes_.resize(n);
    axis_.assign(n, 0);
    parent_.assign(n, kNone);
    count_.assign(n, 0);
    on_.assign(n, false);
    if (n) Build(0, static_cast<uint32_t>(n), kNone);
    for (uint32_t i = 0; i < n; ++i) where[entries_[i].path * 2 + entries_[i].end] = i;
  }

  uint32_t Active() const { return entries_.empty() ? 0 : count_[(entries_.size()) / 2]; }

  void Switch(uint32_t pos, bool on) {
    if (on_[pos] == on) return;
    on_[pos] = on;
    for (uint32_t k = pos; k != kNone; k = parent_[k]) count_[k] = on ? count_[k] + 1 : count_[k] - 1;
  }

  // `keys[path]`: the later a path came into the pool, the larger.
  Hit Nearest(const PointXY& s, const std::vector<uint32_t>& keys) const {
    Hit best;
    if (!entries_.empty()) Search(0, static_cast<uint32_t>(entries_.size()), s, keys, best);
    return best;
  }

 private:
  struct Box {
    double xmin, ymin, xmax, ymax;
  };

  void Build(uint32_t lo, uint32_t hi, uint32_t parent) {
    if (lo >= hi) return;
    Box b{entries_[lo].p.x, entries_[lo].p.y, entries_[lo].p.x, entries_[lo].p.y};
    for (uint32_t i = lo + 1; i < hi; ++i) {
      b.xmin = std::min(b.xmin, entries_[i].p.x);
      b.ymin = std::min(b.ymin, entries_[i].p.y);
      b.xmax = std::max(b.xmax, entries_[i].p.x);
      b.ymax = std::max(b.ymax, entries_[i].p.y);
    }
    const uint8_t axis = (b.xmax - b.xmin) >= (b.ymax - b.ymin) ? 0 : 1;
    const uint32_t mid = lo + (hi - lo) / 2;
    std::nth_element(entries_.begin() + lo, entries_.begin() + mid, entries_.begin() + hi,
                     [axis](const Entry& a, const Entry& c) { return axis ? a.p.y < c.p.y : a.p.x < c.p.x; });
    boxes_[mid] = b;
    axis_[mid] = axis;
    parent_[mid] = parent;
    Build(lo, mid, mid);
    Build(mid + 1, hi, mid);
  }

  // No point in the box lies nearer than this. Each step rounds the same way
  // the distance of a point in the box would, so the bound never exceeds it.
  static double Bound(const Box& b, const PointXY& s) {
    const double dx = s.x < b.xmin ? b.xmin - s.x : (s.x > b.xmax ? s.x - b.xmax : 0.0);
    const double dy = s.y < b.ymin ? b.ymin - s.y : (s.y > b.ymax ? s.y - b.ymax : 0.0);
    return dx * dx + dy * dy;
  }

  void Search(uint32_t lo, uint32_t hi, const PointXY& s, const std::vector<uint32_t>& keys,
              Hit& best) const {
    if (lo >= hi) return;
    const uint32_t mid = lo + (hi - lo) / 2;
    if (count_[mid] == 0) return;
    // Strictly farther only: a tie may still win on its key.
    if (Bound(boxes_[mid], s) > best.d) return;
    if (on_[mid]) {
      const Entry& e = entries_[mid];
      const double d = DistanceSq(e.p, s);
      const uint32_t key = keys[e.path];
      if (d < best.d || (d == best.d && (key > best.key || (key == best.key && e.end < best.end))))
        best = {d, key, e.path, e.end};
    }
    const double v = axis_[mid] ? s.y : s.x;
    const double split = axis_[mid] ? entries_[mid].p.y : entries_[mid].p.x;
    if (v < split) {
      Search(lo, mid, s, keys, best);
      Search(mid + 1, hi, s, keys, best);
    } else {
      Search(mid + 1, hi, s, keys, best);
      Search(lo, mid, s, keys, best);
    }
  }

  std::vector<Entry> entries_;
  std::vector<Box> boxes_;
  std::vector<uint8_t> axis_;
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> count_;
  std::vector<bool> on_;
};

class Organiser {
 public:
  Organiser(Document& doc, const ToolTable& tools, ObjectHandle candidates)
      : doc_(doc), tools_(tools), heap_(doc.lists.heap), candidateBlock_(candidates) {}

  ObjectHandle Run() {
    handles_ = ReadCandidates(heap_, candidateBlock_);
    RunLinkPass(doc_.lists, handles_);
    at_ = StartPoint(doc_);
    if (handles_.empty()) return MakeHandleBlock(heap_, {});
    Load();
    BuildIndexes();

    uint16_t tool = MostAvailable(kNoTool);
    for (;;) {
      while (poolSize_ > 0) {
        for (;;) {
          const EndPointIndex::Hit q = Nearest(tool);
          if (q.path != kNone) {
            Take(q.path, q.end == 1);
          } else if (!ReleaseFinishes()) {
            break;
          }
        }
        uint16_t next = MostAvailable(tool);
        if (available_[next] == 0 && poolSize_ > 0) {
          LiftHoldBack();
          next = MostAvailable(kNoTool);
        }
        tool = next;
      }
      bool any = false;
      for (uint32_t i = 0; i < n_; ++i) any = Join(i) || any;
      if (!any) break;
    }

    WriteBack();
    return MakeHandleBlock(heap_, order_);
  }

 private:
  static constexpr uint16_t kNoTool = 0xFFFF;

  struct Path {
    ObjectHandle h = 0;
    uint8_t type = 0;
    uint8_t contour = 0;
    ObjectHandle group = 0, source = 0;
    uint16_t kind = 0;
    bool finishCut = false, reverseCut = false;
    uint16_t tool = 0;
    double depth = 0;
    PointXY first, last;
  };

  uint32_t IndexOf(ObjectHandle h) const { return h ? indexOf_[h] : kNone; }

  void Load() {
    n_ = static_cast<uint32_t>(handles_.size());
    indexOf_.assign(size_t{1} << 16, kNone);
    for (uint32_t i = 0; i < n_; ++i) indexOf_[handles_[i]] = i;
    paths_.resize(n_);
    link_.resize(n_);
    counts_.assign(n_, {0, 0});
    children_.assign(n_, {});
    toolCount_ = static_cast<uint16_t>(tools_.count + 1);
    std::unordered_map<ObjectHandle, ToolpathParams> params;
    maxDepth_ = -1.0;
    for (uint32_t i = 0; i < n_; ++i) {
      Path& p = paths_[i];
      p.h = handles_[i];
      const RecordRef r(heap_.Data(p.h));
      p.type = r.Type();
      p.group = r.Group();
      p.source = r.Source();
      link_[i] = r.Link();
      auto g = params.find(p.group);
      if (g == params.end()) g = params.emplace(p.group, GroupParams(heap_, p.group)).first;
      const ToolpathParams& gp = g->second;
      p.kind = static_cast<uint16_t>(gp.Kind());
      p.finishCut = gp.FinishCut();
      p.reverseCut = gp.ReverseCut();
      p.tool = ToolIndexOf(tools_, p.type, gp);
      p.depth = PathDepth(p.type, gp);
      if (SetsMaxDepth(p.type)) maxDepth_ = std::max(maxDepth_, gp.TotalDepth());
      const PathEnds ends = EndsOf(heap_, p.h);
      p.first = ends.first;
      p.last = ends.last;
      p.contour = ends.contour;
    }
    for (uint32_t i = 0; i < n_; ++i) {
      const uint32_t l = IndexOf(link_[i]);
      if (l == kNone) continue;
      ++counts_[l][paths_[i].type == PT_CLEAN_LINE ? 1 : 0];
      children_[l].push_back(i);
    }
    inPool_.assign(n_, false);
    left_.assign(n_, true);
    lifted_.assign(n_, false);
    on_.assign(n_, false);
    keys_.resize(n_);
    available_.assign(toolCount_, 0);
    for (uint32_t i = 0; i < n_; ++i) {
      const Path& p = paths_[i];
      if (p.type >= 1 && p.type <= 9) ++roughLeft_[RoughKey(p.group, p.type)];
      if (IsFinishType(p.type)) {
        finishesOf_[RoughKey(p.group, RoughCompanion(p.type))].push_back(i);
        bySourceAndType_[SourceKey(p.group, p.source, p.type)].push_back(i);
      }
    }
    for (auto& [key, finishes] : finishesOf_)
      if (roughLeft_[key] == 0) ready_.insert(ready_.end(), finishes.begin(), finishes.end());
  }

  static uint32_t RoughKey(ObjectHandle group, uint8_t type) { return uint32_t{group} << 8 | type; }
  static uint64_t SourceKey(ObjectHandle group, ObjectHandle source, uint8_t type) {
    return uint64_t{group} << 32 | uint64_t{source} << 8 | type;
  }

  void BuildIndexes() {
    // Paths there from the start are ordered in the pool by their candidate
    // position; the others by when they join.
    std::vector<std::vector<EndPointIndex::Entry>> fromStart(toolCount_), joining(toolCount_);
    for (uint32_t i = 0; i < n_; ++i) {
      const Path& p = paths_[i];
      auto& into = StartsAvailable(p.type) ? fromStart[p.tool] : joining[p.tool];
      into.push_back({p.first, i, 0});
      if (p.type == PT_CLEAN_LINE) into.push_back({p.last, i, 1});
    }
    where_.assign(size_t{n_} * 2, kNone);
    fromStart_.resize(toolCount_);
    joining_.resize(toolCount_);
    for (uint16_t t = 0; t < toolCount_; ++t) {
      fromStart_[t].Build(std::move(fromStart[t]), where_);
      joining_[t].Build(std::move(joining[t]), where_);
    }
    for (uint32_t i = 0; i < n_; ++i) {
      if (!StartsAvailable(paths_[i].type)) continue;
      keys_[i] = i;
      Enter(i);
    }
  }

  EndPointIndex& IndexFor(uint32_t i) {
    const Path& p = paths_[i];
    return StartsAvailable(p.type) ? fromStart_[p.tool] : joining_[p.tool];
  }

  bool MayTake(uint32_t i) const {
    if (lifted_[i]) return true;
    if (counts_[i][0] == 0 && counts_[i][1] == 0) return true;
    const Path& p = paths_[i];
    if (p.type != PT_CLEAN_FINISH) return p.depth - maxDepth_ < -kDepthSlack;
    if (counts_[i][0] == 0) return true;
    for (uint32_t c : children_[i]) {
      const Path& q = paths_[c];
      if (left_[c] && q.type == PT_CLEAN_FINISH && q.group == p.group && link_[c] == p.h) return false;
    }
    return true;
  }

  // Brings a path's points in or out of the search as its state demands.
  void Refresh(uint32_t i) {
    const bool want = inPool_[i] && MayTake(i);
    if (want == on_[i]) return;
    on_[i] = want;
    EndPointIndex& index = IndexFor(i);
    for (uint32_t end = 0; end < 2; ++end)
      if (const uint32_t pos = where_[i * 2 + end]; pos != kNone) index.Switch(pos, want);
    available_[paths_[i].tool] = want ? available_[paths_[i].tool] + 1 : available_[paths_[i].tool] - 1;
  }

  void Enter(uint32_t i) {
    inPool_[i] = true;
    ++poolSize_;
    members_.push_back(i);
    Refresh(i);
  }

  // A path joining the pool during the work; false when it is there already
  // or done.
  bool Join(uint32_t i) {
    if (inPool_[i] || !left_[i]) return false;
    keys_[i] = nextKey_++;
    Enter(i);
    return true;
  }

  EndPointIndex::Hit Nearest(uint16_t tool) {
    if (tool >= toolCount_) return {};
    if (joining_[tool].Active() > 0) return joining_[tool].Nearest(at_, keys_);
    if (fromStart_[tool].Active() > 0) return fromStart_[tool].Nearest(at_, keys_);
    return {};
  }

  uint16_t MostAvailable(uint16_t except) const {
    uint16_t best = 0;
    uint32_t most = 0;
    for (uint16_t t = 0; t < toolCount_; ++t)
      if (t != except && available_[t] > most) {
        most = available_[t];
        best = t;
      }
    return best;
  }

  void Take(uint32_t q, bool fromLastNode) {
    Path& p = paths_[q];
    if (fromLastNode && ReversePath(heap_, p.h)) std::swap(p.first, p.last);
    order_.push_back(p.h);
    inPool_[q] = false;
    --poolSize_;
    Refresh(q);
    left_[q] = false;
    if (p.type >= 1 && p.type <= 9) {
      const uint32_t key = RoughKey(p.group, p.type);
      if (--roughLeft_[key] == 0)
        if (auto f = finishesOf_.find(key); f != finishesOf_.end())
          ready_.insert(ready_.end(), f->second.begin(), f->second.end());
    }
    at_ = p.last;
    ReleaseFollowers(q);
    Relink(q);
  }

  std::vector<uint32_t> LiveChildren(uint32_t q) {
    std::vector<uint32_t>& c = children_[q];
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
  }

  void ReleaseFollowers(uint32_t q) {
    const Path& p = paths_[q];
    if (IsFinishType(p.type)) return;
    std::vector<uint32_t> released;
    if ((p.type == 1 || p.type == 6 || p.type == 9) && p.finishCut) {
      if (auto f = bySourceAndType_.find(SourceKey(p.group, p.source, FinishCompanion(p.type)));
          f != bySourceAndType_.end())
        released = f->second;
    } else if (p.kind == kKindMale || p.kind == kKindFemale) {
      const uint8_t finish = FinishCompanion(p.type);
      const uint8_t e = p.contour;
      auto follows = [&](uint32_t c) {
        const Path& f = paths_[c];
        return left_[c] && f.contour == e && f.group == p.group && f.type == finish;
      };
      if (finish == 0) {
      } else if ((!p.reverseCut && e == CONTOUR_OUTER) || (p.reverseCut && e == CONTOUR_INNER)) {
        for (uint32_t c : LiveChildren(q))
          if (link_[c] == p.h && follows(c)) released.push_back(c);
      } else if ((!p.reverseCut && e == CONTOUR_INNER) || (p.reverseCut && e == CONTOUR_OUTER)) {
        if (const uint32_t l = IndexOf(link_[q]); l != kNone && follows(l)) released.push_back(l);
      }
    } else if (p.type == PT_CLEAN_FINISH && p.kind == kKindCleanout) {
      for (uint32_t c : LiveChildren(q)) {
        const Path& f = paths_[c];
        if (link_[c] == p.h && f.type == PT_CLEAN_LINE && f.group == p.group) released.push_back(c);
      }
    }
    for (uint32_t c : released) Join(c);
  }

  void ReleaseFinishesOf(std::vector<uint32_t>& list, bool& any) {
    std::sort(list.begin(), list.end());
    for (uint32_t f : list) any = Join(f) || any;
    list.clear();
  }

  bool ReleaseFinishes() {
    bool any = false;
    ReleaseFinishesOf(ready_, any);
    return any;
  }

  void Relink(uint32_t q) {
    const Path& p = paths_[q];
    const ObjectHandle l = link_[q];
    const uint32_t li = IndexOf(l);
    if (li != kNone) --counts_[li][p.type == PT_CLEAN_LINE ? 1 : 0];
    if (p.type != PT_CLEAN_LINE) {
      std::vector<uint32_t> moved = LiveChildren(q);
      children_[q].clear();
      for (uint32_t c : moved) {
        if (link_[c] != p.h) continue;
        link_[c] = l;
        if (li == kNone) continue;
        ++counts_[li][paths_[c].type == PT_CLEAN_LINE ? 1 : 0];
        children_[li].push_back(c);
      }
    }
    link_[q] = 0;
    if (li != kNone) Refresh(li);
  }

  void LiftHoldBack() {
    // Marks every path with something inside it (up its chain of links)
    // still in the pool; a chain is walked only up to the first mark.
    std::vector<bool> waits(n_, false);
    std::vector<uint32_t> still;
    for (uint32_t i : members_) {
      if (!inPool_[i]) continue;
      still.push_back(i);
      for (uint32_t l = IndexOf(link_[i]); l != kNone && !waits[l]; l = IndexOf(link_[l])) waits[l] = true;
    }
    const bool any = std::any_of(still.begin(), still.end(), [&](uint32_t i) { return !waits[i]; });
    for (uint32_t i : still)
      if (!any || !waits[i]) {
        lifted_[i] = true;
        Refresh(i);
      }
    members_ = std::move(still);
  }

  void WriteBack() {
    for (uint32_t i = 0; i < n_; ++i) {
      RecordRef r(heap_.Data(paths_[i].h));
      r.SetLink(link_[i]);
      r.SetWorkCounter(0, counts_[i][0]);
      r.SetWorkCounter(1, counts_[i][1]);
      r.Clear(OF_NEW);
      StoreToolIndex(r, paths_[i].tool);
    }
  }

  Document& doc_;
  const ToolTable& tools_;
  HandleHeap& heap_;
  ObjectHandle candidateBlock_;
  std::vector<ObjectHandle> handles_;
  uint32_t n_ = 0;
  std::vector<uint32_t> indexOf_;
  std::vector<Path> paths_;
  std::vector<ObjectHandle> link_;
  std::vector<std::array<uint16_t, 2>> counts_;
  std::vector<std::vector<uint32_t>> children_;  // may name paths that link elsewhere by now
  uint16_t toolCount_ = 1;
  double maxDepth_ = -1.0;
  PointXY at_;

  std::vector<bool> inPool_, left_, lifted_, on_;
  std::vector<uint32_t> keys_;
  uint32_t nextKey_ = 0;
  uint32_t poolSize_ = 0;
  std::vector<uint32_t> members_;    // every path that entered the pool, some since taken
  std::vector<uint32_t> available_;  // per tool
  std::vector<uint32_t> where_;
  std::vector<EndPointIndex> fromStart_, joining_;

  std::unordered_map<uint32_t, uint32_t> roughLeft_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> finishesOf_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> bySourceAndType_;
  std::vector<uint32_t> ready_;

  std::vector<ObjectHandle> order_;
};

}  // namespace

ObjectHandle OrganisePaths(Document& doc, const ToolTable& tools, ObjectHandle candidates) {
  return Organiser(doc, tools, candidates).Run();
}

}  // namespace orv
