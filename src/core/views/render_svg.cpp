/*
 * Turns a document into SVG text in job coordinates. RenderSvg sends the design list, the path
 * list and then the cutlines through one SvgBuilder, whose drawing calls append markup to a shared
 * body and widen shared bounds. The head of the picture is written last, because page size, view
 * box and stroke width all come from the finished bounds; Document() therefore has to follow the
 * drawing calls. The colour and visibility rules are free functions that the scene builder uses as
 * well, which keeps the two drawings in step.
 */
#include "views/render_svg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "geometry/bounds.h"
#include "model/document.h"
#include "model/object_record.h"
#include "settings/program.h"

namespace orv {

namespace {

// Red sits in the low byte: Rgb(255, 128, 0) is 255 | 128 << 8, or 0x0080FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Used where the settings name no colour, so that a fresh installation
// still tells the path kinds apart. In the order of kColourKeys.
constexpr uint32_t kDefaultColours[kColourCount] = {
    Rgb(0, 0, 255),      // CenterLineRough
    Rgb(255, 0, 0),      // MaleRough
    Rgb(0, 160, 0),      // FemaleRough
    Rgb(0, 0, 128),      // CenterLineFinish
    Rgb(128, 0, 0),      // MaleFinish
    Rgb(0, 96, 0),       // FemaleFinish
    Rgb(255, 128, 0),    // MaleLipRough
    Rgb(0, 160, 160),    // FemaleLipRough
    Rgb(160, 80, 0),     // MaleLipFinish
    Rgb(0, 96, 96),      // FemaleLipFinish
    Rgb(160, 0, 160),    // CleanLine
    Rgb(96, 0, 96),      // CleanFinish
    Rgb(255, 0, 255),    // CenterDrill
    Rgb(128, 128, 0),    // PathDrill
    Rgb(128, 128, 128),  // MaterialBox
    Rgb(0, 0, 0),        // Source
    Rgb(255, 0, 128),    // Select
};
constexpr uint32_t kCutlineColour = Rgb(255, 0, 0);

// A key found nowhere in kColourKeys falls back to the Source slot, so the caller needs no error
// case.
size_t SlotOf(const char* key) {
  for (size_t i = 0; i < kColourCount; ++i) {
    if (std::strcmp(kColourKeys[i], key) == 0) return i;
  }
  return kColourSource;
}

std::string HexColour(uint32_t c) {
  // Exactly "#rrggbb" and the terminator. The masks hold each part to two digits, so 0x0080FF
  // becomes "#ff8000" and the text can't outgrow the buffer.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
  return buf;
}

class SvgBuilder {
 public:
  SvgBuilder(const Document& doc, const Program& program)
      : doc_(doc), program_(program), m_(doc.layout.jobMatrix) {}

  // The list is used without a null check, so kind has to be one that ListOf knows.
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
    // Only inner band edges are drawn: three rows give lines at the ends of bands 0 and 1. Writing
    // i + 1 < rows instead of i < rows - 1 keeps a count of zero from wrapping round.
    for (size_t i = 0; i + 1 < rows; ++i) Line(box.xmin, p.rowBands[i].end, box.xmax, p.rowBands[i].end);
    for (size_t i = 0; i + 1 < columns; ++i)
      Line(p.columnBands[i].end, box.ymin, p.columnBands[i].end, box.ymax);
  }

  std::string Document() const {
    Bounds b = bounds_;
    // With nothing drawn a 1000 by 1000 box stands in. Its margin is 20, so the page is 1040 units
    // or 1.040 inches wide and the stroke is 1.3.
    if (b.Empty()) b = Bounds{0, 0, 1000, 1000};
    // The floor of 1000 makes the margin at least 20, so a single straight line, whose bounds have
    // no height, still gets a view box with an area.
    const double margin = std::max({b.maxX - b.minX, b.maxY - b.minY, 1000.0}) * 0.02;
    const double x0 = b.minX - margin, y0 = b.minY - margin;
    const double w = b.maxX - b.minX + 2 * margin, h = b.maxY - b.minY + 2 * margin;
    const double stroke = std::max(w, h) / 800;
    // Mirroring sends y to -y, so the top edge y0 + h becomes the smallest SVG y and the view box
    // starts at its negative. For the empty document that is -1020.
    char head[512];
    // y grows upwards on the router: the group mirrors the picture.
    std::snprintf(
        head, sizeof head,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.3fin\" height=\"%.3fin\" "
        "viewBox=\"%.1f %.1f %.1f %.1f\">\n"
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#ffffff\"/>\n"
        "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-width=\"%.2f\" stroke-linejoin=\"round\">\n",
        w * 0.001, h * 0.001, x0, -(y0 + h), w, h, x0, -(y0 + h), w, h, stroke);
    return head + body_ + "</g>\n</svg>\n";
  }

 private:
  void Record(std::span<const uint8_t> bytes) {
    // This has to come first: it rejects bytes shorter than the header, and the reads below use
    // fixed header offsets.
    if (!RecordIsDrawn(bytes, doc_)) return;
    const uint8_t type = bytes[rec::kType];
    const std::vector<Node> nodes = ReadNodes(bytes);
    if (nodes.empty()) return;
    const uint8_t* b = bytes.data();
    const double sx = LoadF64(b + rec::kXScale), sy = LoadF64(b + rec::kYScale);
    const double ox = LoadI32(b + rec::kXOffset), oy = LoadI32(b + rec::kYOffset);
    std::string d;
    d.reserve(nodes.size() * 16);
    // A command letter starts a segment; 0 continues the one before.
    auto point = [&](char command, int16_t lx, int16_t ly) {
      // Record units are scaled and offset first, then taken through the job matrix: lx = 100 with
      // scale 0.5 and offset 2000 enters the matrix as 2050.
      const PointXY p = MatApplyCopy(m_, lx * sx + ox, ly * sy + oy);
      // Control points count too. A cubic stays within the hull of its four points, so the bounds
      // can be larger than the curve but never cut it off.
      bounds_.Take(p.x, p.y);
      if (!d.empty()) d += ' ';
      if (command) d += command;
      char buf[48];
      std::snprintf(buf, sizeof buf, "%.1f %.1f", p.x, p.y);
      d += buf;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      // The first node is a move whatever its flags say, since SVG path data must begin with one.
      if (i == 0 || (n.flags & NF_MOVE)) {
        point('M', n.x, n.y);
      } else if (n.IsCurve()) {
        point('C', n.c1x, n.c1y);
        point(0, n.c2x, n.c2y);
        point(0, n.x, n.y);
      } else {
        point('L', n.x, n.y);
      }
    }
    // Open contours are marked so that a reader of the picture can tell the
    // outlines a cut goes round from those it only follows.
    const bool open = (nodes.front().flags & NF_CONTOUR_MASK) == CONTOUR_OPEN;
    // The first node alone decides data-open for the whole record, even when later moves start
    // further contours.
    body_ += "<path data-type=\"" + std::to_string(type) + (open ? "\" data-open=\"1" : "") + "\" stroke=\"" +
             HexColour(RenderColourOf(program_, type)) + "\" d=\"" + d + "\"/>\n";
  }

  // A cutline, given in job coordinates.
  void Line(double x1, double y1, double x2, double y2) {
    // The ends widen the bounds as records do, so the page also takes in cutlines that lie beyond
    // every shape.
    bounds_.Take(x1, y1);
    bounds_.Take(x2, y2);
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "<line class=\"cutline\" stroke=\"%s\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                  HexColour(kCutlineColour).c_str(), x1, y1, x2, y2);
    body_ += buf;
  }

  // The document, program and matrix are held by reference and must outlive the builder.
  const orv::Document& doc_;
  const Program& program_;
  const Matrix& m_;
  Bounds bounds_;
  std::string body_;
};

}  // namespace

uint32_t RenderColourOf(const Program& s, uint8_t type) {
  return RenderSlotColour(s, SlotOf(PathTypeColourKey(type)));
}

uint32_t RenderSlotColour(const Program& s, size_t slot) {
  if (slot >= kColourCount) slot = kColourSource;
  // The stored text is only tested for presence; the colour itself is taken from settings.colours
  // at the same slot.
  if (!s.prog.ReadString("Colors", kColourKeys[slot], "").empty()) return s.settings.colours[slot];
  return kDefaultColours[slot];
}

uint32_t RenderCutlineColour() { return kCutlineColour; }

bool RecordIsDrawn(std::span<const uint8_t> record, const Document& doc) {
  // The size is checked before the state and type bytes are read.
  if (record.size() < rec::kHeaderSize) return false;
  const uint8_t state = record[rec::kState];
  if ((state & OF_DELETED) || !(state & OF_VISIBLE)) return false;
  return record[rec::kType] != PT_MATERIAL_BOX || doc.useMaterial;
}

// SVG paints in document order, so paths cover shapes and cutlines lie on top of both.
std::string RenderSvg(const Document& doc, const Program& program) {
  SvgBuilder svg(doc, program);
  svg.Records(kDesignList);
  svg.Records(kPathList);
  svg.Cutlines();
  return svg.Document();
}

}  // namespace orv
