#pragma once
// SVG import: a drawing's shapes become design records, delivered through the
// same callback as a design file's, so everything after the read treats them
// alike.
//
// Detection is by content only: an optional UTF-8 byte-order mark and white
// space, then "<?xml", "<svg", "<!--" or "<!DOCTYPE". The extension is not
// looked at, so a misnamed file still opens; a design file can never start
// with '<'. An XML file whose root is not <svg> is refused as not an SVG.
// UTF-16 text (little or big endian, with its byte-order mark or starting
// with '<') is recognised the same way and read as its UTF-8 equivalent.
//
// Sub-paths: those of a filled element are closed contours whether they end
// with Z or not (the fill closes them); only unfilled ones stay open. The
// `fill-rule` (nonzero unless it says evenodd) travels with each outline.
//
// Geometry: lengths resolve at 96 px per inch (in, mm, cm, pt, pc, px), the
// root's width/height with its viewBox give the scale, y is turned upwards
// about the root's height. Quadratics and arcs become cubics; arcs are cut
// finely enough to stay within kSvgArcToleranceWorld (svg_walk.h) of the
// true ellipse.
//
// Strokes: an unfilled stroked element is read as its centre line (open
// sub-paths stay open, right for engraving) and counted in a note; with
// SvgReadOptions::strokeOutlines every stroke becomes the closed outline of
// its width, caps and joins instead, united with the element's fill.
//
// Paint: what the drawing does not show is not imported. An element without
// fill or stroke, with display:none, visibility:hidden or opacity:0 (or in a
// group so hidden) stays out; presentation attributes, `style` and simple
// <style> sheets count as svg_style.h says. A clip-path cuts what it applies
// to (svg_clip.h), and so does the viewport of a nested <svg> or of a
// <symbol> placed by <use>, unless its overflow is visible. The warnings say
// how many elements were left out or cut.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/design_file.h"
#include "model/record_builder.h"

namespace orv {

// Chords of the painted region of overlapping outlines stay this close to
// the curves, world units.
inline constexpr double kSvgRegionToleranceWorld = 0.5;
// The ends of a sub-path closer than this, in world units before they are
// rounded, are one point: it closes exactly, with no closing line between.
inline constexpr double kSvgEndsMeetWorld = 0.5;
inline bool SvgEndsMeet(const WorldPoint& a, const WorldPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= kSvgEndsMeetWorld * kSvgEndsMeetWorld;
}

bool LooksLikeSvg(std::span<const uint8_t> bytes);

// Where an outline comes from: the element that drew it (outlines of one
// element share the number; numbers rise in document order, and each
// placement through <use> is an element of its own) and how that element
// is filled.
struct SvgOutlineSource {
  size_t element = 0;
  bool evenOdd = false;  // `fill-rule: evenodd`; nonzero otherwise
  bool filled = true;    // unfilled outlines paint no area of their own
};

// The drawing read in parts, several at once, for a caller that turns each
// outline into something else while it is fresh in the cache.
class SvgOutlineSink {
 public:
  virtual ~SvgOutlineSink() = default;
  // Once, before any outline: how many parts there are.
  virtual void Parts(size_t count) = 0;
  // Before a part's outlines, on its thread: how many bytes of path data it
  // reads, for reserving room.
  virtual void Expect(size_t /*part*/, size_t /*pathDataBytes*/) {}
  // Each outline of a part, in document order within the part. Different
  // parts may arrive at the same time on different threads. The outline is
  // the reader's to reuse afterwards; the sink may change or move from it.
  virtual void Take(size_t part, Outline& outline, const SvgOutlineSource& source) = 0;
  // How many outlines the sink can use (for the message), and whether it has
  // taken more than that. The reader asks after each outline and before each
  // path, and once the sink is full stops reading and fails with
  // kDesignSvgTooManyShapes, so that a drawing far beyond a design's room
  // costs no more than what fits. The walk counts on every outline that fits
  // one record counting toward Full().
  virtual size_t Capacity() const { return static_cast<size_t>(-1); }
  virtual bool Full() const { return false; }
};
// A run of outlines in document order: `count` outlines of `part`, the first
// being that part's outline number `first`.
struct SvgRun {
  size_t part, first, count;
};
// Reads the drawing's sub-paths in world units, y up, into `sink`; `order`
// gets the runs that put them in document order. Returns kDesignOk or a
// failure (kDesignSvg...); `warnings` gets one line per kind of problem met
// or thing left out (skipped text, broken path data, invisible or clipped
// elements, ...) and, on failure, the cause.
int ReadSvg(std::span<const uint8_t> bytes, SvgOutlineSink& sink, std::vector<SvgRun>& order,
            std::vector<std::string>* warnings = nullptr, const SvgReadOptions& options = {});

// Contour codes by even-odd nesting among the closed outlines (nested in an odd
// number of others: inner 1, else outer 2; open: 3), with the closed outlines
// turned so that outer ones run counter-clockwise and inner ones clockwise.
std::vector<uint8_t> ClassifyOutlines(std::vector<Outline>& outlines);

// Reads the SVG and delivers a header (type 0) and one shape (type 1) per
// sub-path, as EnumerateDesignBytes does for a design file. Everything is
// checked before the first callback; memory running short gives
// kDesignNoMemory. (ReadSvg throws std::bad_alloc.)
//
// What is cut is what the drawing paints. Where closed outlines overlap
// (they cross or repeat each other, or sub-paths of one element nest so that
// its fill rule fills what even-odd nesting would make a hole), the
// outlines involved give way to the outlines of their painted region: each
// element's sub-paths under its fill rule, united with the elements they
// overlap, flattened within kSvgRegionToleranceWorld. The note "SVG: N
// overlapping outline(s) merged into their painted region" tells how many.
// Everything else keeps its exact curves. Separate elements that nest
// without touching stay as drawn, the inner one a hole. Contour codes then
// follow even-odd nesting among all closed shapes. `options.keepOverlaps`
// keeps every sub-path as drawn.
int EnumerateSvgBytes(HandleHeap& heap, std::span<const uint8_t> bytes, const DesignRecordCallback& cb,
                      std::vector<std::string>* warnings = nullptr, const SvgReadOptions& options = {});

}  // namespace orv
