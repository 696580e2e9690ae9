/*
 * Works out the cutting order by keeping almost all its state in the path records and rereading it
 * at every step. Run sets the records up, fills the pool and then loops: pick the nearest path
 * that may be cut, take it, let its followers join, pass its link on. Links and work counters
 * decide what is held back, OF_NEW marks what joined during the work, and the order of pool_
 * settles ties. When a tool runs dry, finishes are released first, then the tool changes, and only
 * then is a hold-back lifted.
 */
#include "output/path_organiser_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "model/object_lists.h"
#include "model/path_reverse.h"
#include "output/organiser_rules.h"
#include "output/output_pipeline.h"

namespace orv::reference {
namespace {

using namespace organiser;

// In IsAvailable it switches the tool test off; in MostAvailable it excludes nothing, as rows
// count from 0.
constexpr int kAnyTool = -1;

class Scan {
 public:
  Scan(Document& doc, const ToolTable& tools, ObjectHandle candidates)
      : doc_(doc), tools_(tools), heap_(doc.lists.heap), block_(candidates) {}

  ObjectHandle Run() {
    candidates_ = ReadCandidates(heap_, block_);
    RunLinkPass(doc_.lists, candidates_);
    at_ = StartPoint(doc_);

    // All candidates are marked and zeroed before the next loop counts links, as a path may link
    // to one that comes later in the list.
    for (ObjectHandle h : candidates_) {
      isCandidate_[h] = true;
      RecordRef r = Rec(h);
      r.SetWorkCounter(0, 0);
      r.SetWorkCounter(1, 0);
      r.Clear(OF_NEW);
    }
    for (ObjectHandle h : candidates_) {
      const ObjectHandle l = Rec(h).Link();
      // Links that leave the candidates hold nothing back; this covers link 0 too.
      if (!isCandidate_[l]) continue;
      const int which = Rec(h).Type() == PT_CLEAN_LINE ? 1 : 0;
      Rec(l).SetWorkCounter(which, static_cast<uint16_t>(Rec(l).WorkCounter(which) + 1));
    }

    maxDepth_ = -1.0;
    for (ObjectHandle h : candidates_) {
      const uint8_t type = Rec(h).Type();
      const ToolpathParams params = GroupParams(heap_, Rec(h).Group());
      if (SetsMaxDepth(type)) maxDepth_ = std::max(maxDepth_, params.TotalDepth());
      StoreToolIndex(Rec(h), ToolIndexOf(tools_, type, params));
      depth_[h] = PathDepth(type, params);
    }
    if (candidates_.empty()) return MakeHandleBlock(heap_, {});

    for (ObjectHandle h : candidates_)
      if (StartsAvailable(Rec(h).Type())) {
        pool_.push_back(h);
        inPool_[h] = true;
      }
    left_ = candidates_;
    const int toolCount = static_cast<int>(tools_.count) + 1;

    int tool = MostAvailable(toolCount, kAnyTool);
    for (;;) {
      while (!pool_.empty()) {
        for (;;) {
          // PoolHasTool only saves a search that would find nothing.
          const ObjectHandle q = PoolHasTool(tool) ? NearestAvailable(tool) : 0;
          if (q) {
            // A successful release goes round again with the same tool, so a finish pass that fits
            // it is cut before any tool change.
            Take(q);
          } else if (!ReleaseFinishes()) {
            break;
          }
        }
        // The current tool has just come up empty, so leaving it out loses nothing. MostAvailable
        // also gives 0 when no tool has work, hence the count that follows to tell row 0 from a
        // standstill.
        int next = MostAvailable(toolCount, tool);
        if (CountAvailable(next) == 0 && !pool_.empty()) {
          LiftHoldBack();
          next = MostAvailable(toolCount, kAnyTool);
        }
        tool = next;
      }
      bool any = false;
      // Join stands before `|| any` so that it runs for every path; the other way round, the first
      // success would skip the rest.
      for (ObjectHandle h : std::vector<ObjectHandle>(left_)) any = Join(h) || any;
      if (!any) break;
    }
    return MakeHandleBlock(heap_, order_);
  }

 private:
  RecordRef Rec(ObjectHandle h) { return RecordRef(heap_.Data(h)); }
  int ToolOf(ObjectHandle h) { return LoadU16(heap_.Data(h) + rec::kAttr) >> 7; }
  bool Left(ObjectHandle h) { return std::find(left_.begin(), left_.end(), h) != left_.end(); }

  bool IsAvailable(ObjectHandle p, int tool) {
    if (tool != kAnyTool && ToolOf(p) != tool) return false;
    if (lifted_[p]) return true;
    RecordRef r = Rec(p);
    if (r.WorkCounter(0) == 0 && r.WorkCounter(1) == 0) return true;
    // Only paths at the full depth wait. With maxDepth_ 10, depth 10 gives 0 and is held, while
    // depth 4 gives -6 and is free as long as the slack is under 6.
    if (r.Type() != PT_CLEAN_FINISH) return depth_[p] - maxDepth_ < -kDepthSlack;
    // Clean lines alone never hold back a clean finish: they wait for that very outline, so each
    // would block the other.
    if (r.WorkCounter(0) == 0) return true;
    // Looks through left_ rather than the pool, so an inner outline that has yet to join counts as
    // well.
    for (ObjectHandle o : left_) {
      RecordRef ro = Rec(o);
      if (ro.Type() == PT_CLEAN_FINISH && ro.Group() == r.Group() && ro.Link() == p) return false;
    }
    return true;
  }

  bool PoolHasTool(int tool) {
    for (ObjectHandle h : pool_)
      if (ToolOf(h) == tool) return true;
    return false;
  }

  int CountAvailable(int tool) {
    int n = 0;
    for (ObjectHandle h : pool_)
      if (IsAvailable(h, tool)) ++n;
    return n;
  }

  // The tool with the most available paths, other than `except`; the lowest
  // on a tie, 0 when there is none.
  int MostAvailable(int toolCount, int except) {
    int best = 0, most = 0;
    for (int t = 0; t < toolCount; ++t) {
      if (t == except) continue;
      const int n = CountAvailable(t);
      if (n > most) {
        most = n;
        best = t;
      }
    }
    return best;
  }

  ObjectHandle NearestAvailable(int tool) {
    double best = std::numeric_limits<double>::infinity();
    size_t winner = pool_.size();
    bool fromLast = false, metMarked = false;
    auto consider = [&](const PointXY& p, size_t k, bool last) {
      const double dx = p.x - at_.x, dy = p.y - at_.y;
      // One axis alone is already too far. The test is strict, and a tie could not win below
      // anyway.
      if (dx * dx > best || dy * dy > best) return;
      const double d = DistanceSq(p, at_);
      // Strictly nearer only. As the pool is walked from its back, the path that joined last keeps
      // a tie, and a line's first node beats its last.
      if (d < best) {
        best = d;
        winner = k;
        fromLast = last;
      }
    };
    for (size_t k = pool_.size(); k-- > 0;) {
      const ObjectHandle h = pool_[k];
      if (!IsAvailable(h, tool)) continue;
      const bool marked = Rec(h).Has(OF_NEW);
      // Join appends, so marked paths sit behind all unmarked ones and are met first. Once one
      // that may be taken is found, the older paths are out; marked paths that are held back do
      // not shut them out.
      if (metMarked && !marked) break;
      metMarked = metMarked || marked;
      const PathEnds ends = EndsOf(heap_, h);
      consider(ends.first, k, false);
      if (Rec(h).Type() == PT_CLEAN_LINE) consider(ends.last, k, true);
    }
    if (winner == pool_.size()) return 0;
    const ObjectHandle q = pool_[winner];
    // Changes the record, so Take must follow. For a line from (0,0) to (10,0) with the router at
    // (9,0), the squared distances are 81 and 1: the line is turned round and Take then reads
    // (0,0) as its end.
    if (fromLast) ReversePath(heap_, q);
    return q;
  }

  void Take(ObjectHandle q) {
    Rec(q).Clear(OF_NEW);
    order_.push_back(q);
    pool_.erase(std::find(pool_.begin(), pool_.end(), q));
    inPool_[q] = false;
    left_.erase(std::find(left_.begin(), left_.end(), q));
    at_ = EndsOf(heap_, q).last;
    // Must come before Relink, which clears q's link and redirects those pointing at q; the
    // release rules read both.
    ReleaseFollowers(q);
    Relink(q);
  }

  bool Join(ObjectHandle h) {
    // Several rules may release the same path; the second call does nothing, so a path is never in
    // the pool twice.
    if (inPool_[h] || !Left(h)) return false;
    pool_.push_back(h);
    inPool_[h] = true;
    Rec(h).Set(OF_NEW);
    return true;
  }

  void ReleaseFollowers(ObjectHandle q) {
    RecordRef rq = Rec(q);
    const uint8_t type = rq.Type();
    if (IsFinishType(type)) return;
    const ToolpathParams params = GroupParams(heap_, rq.Group());
    const uint16_t kind = static_cast<uint16_t>(params.Kind());
    std::vector<ObjectHandle> released;
    if ((type == 1 || type == 6 || type == 9) && params.FinishCut()) {
      for (ObjectHandle h : left_) {
        RecordRef r = Rec(h);
        if (r.Source() == rq.Source() && r.Group() == rq.Group() && r.Type() == FinishCompanion(type))
          released.push_back(h);
      }
    } else if (kind == kKindMale || kind == kKindFemale) {
      const uint8_t e = EndsOf(heap_, q).contour;
      const bool rev = params.ReverseCut();
      const uint8_t finish = FinishCompanion(type);
      auto follows = [&](ObjectHandle h) {
        RecordRef r = Rec(h);
        return finish != 0 && EndsOf(heap_, h).contour == e && r.Group() == rq.Group() && r.Type() == finish;
      };
      // The link is followed one way or the other: here the finishes that link to q are released,
      // in the other branch the single finish that q itself links to.
      if ((!rev && e == CONTOUR_OUTER) || (rev && e == CONTOUR_INNER)) {
        for (ObjectHandle h : left_)
          if (Rec(h).Link() == q && follows(h)) released.push_back(h);
      } else if ((!rev && e == CONTOUR_INNER) || (rev && e == CONTOUR_OUTER)) {
        for (ObjectHandle h : left_)
          if (rq.Link() == h && follows(h)) released.push_back(h);
      }
    } else if (type == PT_CLEAN_FINISH && kind == kKindCleanout) {
      for (ObjectHandle h : left_) {
        RecordRef r = Rec(h);
        if (r.Type() == PT_CLEAN_LINE && r.Group() == rq.Group() && r.Link() == q) released.push_back(h);
      }
    }
    for (ObjectHandle h : released) Join(h);
  }

  bool ReleaseFinishes() {
    // Rough types 1 to 9 fit in four bits, so group 3 with type 6 lands in slot 3 * 16 + 6 = 54.
    std::vector<bool> roughLeft(size_t{1} << 20, false);  // group x rough type
    for (ObjectHandle h : left_) {
      RecordRef r = Rec(h);
      if (r.Type() >= 1 && r.Type() <= 9) roughLeft[size_t{r.Group()} << 4 | r.Type()] = true;
    }
    bool any = false;
    for (ObjectHandle h : std::vector<ObjectHandle>(left_)) {
      RecordRef r = Rec(h);
      if (!IsFinishType(r.Type())) continue;
      if (roughLeft[size_t{r.Group()} << 4 | RoughCompanion(r.Type())]) continue;
      any = Join(h) || any;
    }
    return any;
  }

  // Nothing can be taken: the paths of the pool that nothing still in the
  // pool lies inside (up the chains of links) may now be taken; all of them
  // when there is no such path.
  void LiftHoldBack() {
    std::vector<bool> waits(size_t{1} << 16, false);
    for (ObjectHandle h : pool_)
      for (ObjectHandle l = Rec(h).Link(); isCandidate_[l] && !waits[l]; l = Rec(l).Link()) waits[l] = true;
    bool any = false;
    for (ObjectHandle h : pool_) any = any || !waits[h];
    for (ObjectHandle h : pool_)
      if (!any || !waits[h]) lifted_[h] = true;
  }

  // Takes q out of the chain. If A links to q and q to C, C loses one count for q and gains one
  // for A, so it stays held until A is cut too.
  void Relink(ObjectHandle q) {
    const ObjectHandle l = Rec(q).Link();
    const bool line = Rec(q).Type() == PT_CLEAN_LINE;
    if (isCandidate_[l]) {
      const int which = line ? 1 : 0;
      Rec(l).SetWorkCounter(which, static_cast<uint16_t>(Rec(l).WorkCounter(which) - 1));
    }
    if (!line) {
      for (ObjectHandle p : candidates_) {
        if (Rec(p).Link() != q) continue;
        Rec(p).SetLink(l);
        if (!isCandidate_[l]) continue;
        // The counter follows the type of the path that moves, not that of q, so that its own
        // Relink later lowers the same one.
        const int which = Rec(p).Type() == PT_CLEAN_LINE ? 1 : 0;
        Rec(l).SetWorkCounter(which, static_cast<uint16_t>(Rec(l).WorkCounter(which) + 1));
      }
    }
    Rec(q).SetLink(0);
  }

  Document& doc_;
  const ToolTable& tools_;
  HandleHeap& heap_;
  ObjectHandle block_;
  std::vector<ObjectHandle> candidates_;
  // One slot for each 16-bit handle, so any link can be looked up directly.
  std::vector<bool> isCandidate_ = std::vector<bool>(size_t{1} << 16, false);
  std::vector<bool> inPool_ = std::vector<bool>(size_t{1} << 16, false);
  std::vector<bool> lifted_ = std::vector<bool>(size_t{1} << 16, false);
  std::unordered_map<ObjectHandle, double> depth_;
  double maxDepth_ = -1.0;
  PointXY at_;
  std::vector<ObjectHandle> pool_;   // A, in pool order
  std::vector<ObjectHandle> left_;   // R, in candidate order
  std::vector<ObjectHandle> order_;  // the output
};

}  // namespace

ObjectHandle OrganisePaths(Document& doc, const ToolTable& tools, ObjectHandle candidates) {
  return Scan(doc, tools, candidates).Run();
}

}  // namespace orv::reference
