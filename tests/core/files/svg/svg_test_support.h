#pragma once
// What the SVG reader tests share: bytes of a text, one read of a drawing
// with its outlines and warnings, and warnings as one text.
#include <span>
#include <string>
#include <vector>

#include "files/svg_reader.h"

namespace orv::svgtest {

inline std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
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
