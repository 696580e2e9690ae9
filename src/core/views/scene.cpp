/*
 * Collects what is to be painted as plain data instead of markup. BuildScene runs the design list,
 * the path list and the cutlines through one SceneBuilder, which fills a single Scene and widens
 * its bounds on the way, then moves that Scene out. Visibility and colours come from the SVG
 * drawing's functions; a selected record differs by taking the Select colour.
 */
#include "views/scene.h"

#include <algorithm>

#include "model/document.h"
#include "model/object_record.h"
#include "settings/program.h"
#include "views/render_svg.h"

namespace orv {

namespace {

class SceneBuilder {
 public:
  SceneBuilder(const Document& doc, const Program& program)
      : doc_(doc),
        program_(program),
        m_(doc.layout.jobMatrix),
        select_(RenderSlotColour(program, kColourSelect)) {}

  void Records(uint16_t kind) {
    const ObjectLists& lists = doc_.lists;
    const HandleList* list = lists.ListOf(kind);
    for (uint32_t i = 0; i < list->count; ++i) Record(lists.heap.Bytes(lists.At(kind, i)));
  }

  void Cutlines() {
    const RoutingParams& p = doc_.routing;
    const LayoutBox& box = doc_.layout.jobBox;
    const size_t rows = std::min<size_t>(p.horizontalPanels, kMaxBands);
    const size_t columns = std::min<size_t>(p.verticalPanels, kMaxBands);
    // Only edges between bands get a line, so one panel or none gives no line.
    for (size_t i = 0; i + 1 < rows; ++i) {
      const double y = p.rowBands[i].end;
      Line({box.xmin, y}, {box.xmax, y});
    }
    for (size_t i = 0; i + 1 < columns; ++i) {
      const double x = p.columnBands[i].end;
      Line({x, box.ymin}, {x, box.ymax});
    }
  }

  // Moves the scene out, so it is called once, after all drawing calls.
  Scene Take() { return std::move(scene_); }

 private:
  void Record(std::span<const uint8_t> bytes) {
    if (!RecordIsDrawn(bytes, doc_)) return;
    const uint8_t type = bytes[rec::kType];
    const uint8_t state = bytes[rec::kState];
    const std::vector<Node> nodes = ReadNodes(bytes);
    if (nodes.empty()) return;
    const uint8_t* b = bytes.data();
    const double sx = LoadF64(b + rec::kXScale), sy = LoadF64(b + rec::kYScale);
    const double ox = LoadI32(b + rec::kXOffset), oy = LoadI32(b + rec::kYOffset);
    SceneRecord r;
    r.type = type;
    r.selected = (state & OF_SELECTED) != 0;
    r.colour = r.selected ? select_ : RenderColourOf(program_, type);
    r.open = (nodes.front().flags & NF_CONTOUR_MASK) == CONTOUR_OPEN;
    // Appends one point in job coordinates and widens the scene's bounds with it, control points
    // included.
    auto point = [&](int16_t lx, int16_t ly) {
      const PointXY p = MatApplyCopy(m_, lx * sx + ox, ly * sy + oy);
      scene_.bounds.Take(p.x, p.y);
      r.points.push_back({p.x, p.y});
    };
    // Ops and points are separate lists that a painter walks in step: a move, a line and a cubic
    // give three ops and five points.
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      if (i == 0 || (n.flags & NF_MOVE)) {
        r.ops.push_back(SceneRecord::kMove);
      } else if (n.IsCurve()) {
        r.ops.push_back(SceneRecord::kCubic);
        point(n.c1x, n.c1y);
        point(n.c2x, n.c2y);
      } else {
        r.ops.push_back(SceneRecord::kLine);
      }
      // The end point is shared by all three branches; for a cubic it must follow the two
      // controls.
      point(n.x, n.y);
    }
    scene_.records.push_back(std::move(r));
  }

  void Line(ScenePoint from, ScenePoint to) {
    scene_.bounds.Take(from);
    scene_.bounds.Take(to);
    scene_.cutlines.push_back({from, to, RenderCutlineColour()});
  }

  const Document& doc_;
  const Program& program_;
  const Matrix& m_;
  // Looked up once, as it is the same for every selected record.
  const uint32_t select_;
  Scene scene_;
};

}  // namespace

// The order of the calls fixes the order of Scene::records.
Scene BuildScene(const Document& doc, const Program& program) {
  SceneBuilder builder(doc, program);
  builder.Records(kDesignList);
  builder.Records(kPathList);
  builder.Cutlines();
  return builder.Take();
}

}  // namespace orv
