#pragma once
// What the SVG reader tests share: bytes of a text, the drawing's outlines
// read in document order, one read of a drawing with its outlines and
// warnings, and warnings as one text.
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/svg_reader.h"

namespace orv::svgtest {

inline std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The drawing's sub-paths in document order, as ReadSvg gives them to a sink.
inline int ReadSvgOutlines(std::span<const uint8_t> bytes, std::vector<Outline>& outlines,
                           std::vector<std::string>* warnings = nullptr, const SvgReadOptions& options = {}) {
  struct Collect : SvgOutlineSink {
    std::vector<std::vector<Outline>> parts;
    void Parts(size_t count) override { parts.resize(count); }
    void Take(size_t part, Outline& o, const SvgOutlineSource&) override {
      Outline copy;
      copy.start = o.start;
      copy.closed = o.closed;
      copy.segments.reserve(o.segments.size() + 1);  // room for an explicit closing line
      copy.segments.assign(o.segments.begin(), o.segments.end());
      parts[part].push_back(std::move(copy));
    }
  } collect;
  std::vector<SvgRun> order;
  outlines.clear();
  const int r = ReadSvg(bytes, collect, order, warnings, options);
  if (r != kDesignOk) return r;
  for (const SvgRun& run : order) {
    auto from = collect.parts[run.part].begin() + static_cast<std::ptrdiff_t>(run.first);
    outlines.insert(outlines.end(), std::make_move_iterator(from),
                    std::make_move_iterator(from + static_cast<std::ptrdiff_t>(run.count)));
  }
  return kDesignOk;
}

struct Read {
  int result = 0;
  std::vector<Outline> outlines;
  std::vector<std::string> warnings;
};

inline Read ReadText(const std::string& text, const SvgReadOptions& options = {}) {
  Read r;
  r.result = ReadSvgOutlines(AsBytes(text), r.outlines, &r.warnings, options);
  return r;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace orv::svgtest
