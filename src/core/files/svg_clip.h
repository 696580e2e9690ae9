#pragma once
// Clip paths of an SVG drawing, in world units: the region a <clipPath>
// lets through, and an element's outlines cut to it. Built on Clipper; the
// curves that are cut are flattened within kSvgClipToleranceWorld, those
// the region wholly contains keep their exact form.
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <span>
#include <vector>

#include "files/svg_style.h"
#include "model/record_builder.h"

namespace orv {

// How far a flattened curve may stray from the true one, world units.
inline constexpr double kSvgClipToleranceWorld = 0.5;

class SvgClipRegion {
 public:
  // Adds one shape of the clip path: its outlines filled by `rule` (open
  // ones as if closed).
  void AddShape(std::span<const Outline> outlines, uint8_t rule);
  // Unites the shapes added; afterwards the region is ready for use.
  void Finish();
  // Keeps only what `other` lets through as well.
  void IntersectWith(const SvgClipRegion& other);
  // Lets nothing through.
  void MakeEmpty();
  bool Empty() const { return rings_.empty(); }

  enum class Result { kUntouched, kCut, kGone };
  // Cuts one element's outlines to the region, in place. A filled element's
  // sub-paths are cut as areas under its fill rule; an unfilled one's as
  // lines. A sub-path the region wholly contains stays as it is.
  Result Clip(std::vector<Outline>& outlines, const SvgPaint& paint) const;

  // The region's rings, for tests: points in world units.
  std::vector<std::vector<WorldPoint>> Rings() const;

 private:
  void Bound();
  // Whether the region holds the flattened outline (an area, else a line)
  // but for rounding.
  bool Inside(const ClipperLib::Path& path, bool area) const;

  ClipperLib::Paths rings_;    // nonzero, in clip units
  ClipperLib::Paths pending_;  // the shapes added, each already on its own rule
  ClipperLib::IntRect bounds_{0, 0, 0, 0};
};

// How a stroke is drawn, its width in world units.
struct SvgStrokeShape {
  double width = 0;
  SvgLineCap cap = SvgLineCap::kButt;
  SvgLineJoin join = SvgLineJoin::kMiter;
  double miterLimit = 4;
};

// The region a stroke along `lines` covers (a closed one runs back to its
// start, an open one gets its caps), united with `fill` (the element's own
// sub-paths filled by `fillRule`; empty for an unfilled one), as closed
// outlines of straight segments: outer boundaries and holes, in no
// particular direction. Curves are flattened within kSvgClipToleranceWorld.
// A bevel join comes out squared at half the width from the corner, and a
// miter limit below 2 counts as 2 (the least Clipper takes).
std::vector<Outline> SvgStrokeOutlines(std::span<const Outline> lines, const SvgStrokeShape& stroke,
                                       std::span<const Outline> fill, uint8_t fillRule);

}  // namespace orv
