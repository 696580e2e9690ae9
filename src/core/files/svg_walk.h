#pragma once
// The walk of a parsed SVG drawing on svgpp (svg_walk.cpp), for the reader
// (svg_reader.cpp) that parses the text before it and reads the paths it
// notes afterwards, in parallel. What passes between them: the parsed tree,
// the state a walk or a range of path jobs gathers, and the two calls.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// rapidxml_ns trips our conversion, shadowing and cast warnings; they are
// its own and not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#include <rapidxml_ns/rapidxml_ns.hpp>
#pragma GCC diagnostic pop

#include "files/svg_clip.h"
#include "files/svg_path_data.h"
#include "files/svg_reader.h"
#include "files/svg_style.h"

namespace orv::svgwalk {

using XmlNode = rapidxml_ns::xml_node<char>;
using XmlElement = const XmlNode*;

inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
// Tolerance of the arc to cubic conversion, world units.
inline constexpr double kSvgArcToleranceWorld = 0.05;
// Coordinates beyond this many world units (100 000 inches) are refused: the
// extents and offsets of records must stay far inside 32 bits.
inline constexpr double kSvgMaxWorld = 1e8;
// The most segments one drawing may give, against hostile input.
inline constexpr size_t kMaxSegments = 8u << 20;

inline std::string_view NameOf(XmlElement e) { return {e->local_name(), e->local_name_size()}; }

inline const rapidxml_ns::xml_attribute<char>* AttributeOf(XmlElement e, std::string_view localName) {
  for (auto* a = e->first_attribute(); a; a = a->next_attribute()) {
    if (std::string_view(a->local_name(), a->local_name_size()) == localName) return a;
  }
  return nullptr;
}

// The element nodes svgpp walks: those in the SVG namespace.
inline bool IsSvgElement(XmlElement e) {
  if (e->type() != rapidxml_ns::node_element || e->namespace_uri_size() != kSvgNamespace.size()) return false;
  // Elements share the text of the declaration that gave them their
  // namespace: one comparison per declaration, not per element.
  thread_local const char* known = nullptr;
  if (e->namespace_uri() == known) return true;
  if (std::string_view(e->namespace_uri(), e->namespace_uri_size()) != kSvgNamespace) return false;
  known = e->namespace_uri();
  return true;
}

// An affine map [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
using Matrix = svgpath::Affine;

// What a container hands down to the <path>s it notes: its transform,
// its style (which also tells whether they are filled, and so closed) and
// the clip its drawing is cut to.
struct Frame {
  Matrix matrix;
  SvgStyle style;
  const SvgClipRegion* clip = nullptr;
};

// Outlines gathered instead of drawn: the shapes of a clip path, or an
// element's content measured for its box.
struct Capture {
  std::vector<Outline> outlines;
  std::vector<uint8_t> rules;  // each outline's clip-rule
};

// A <path> noted by the walk: read later under `frame`.
struct PathJob {
  XmlElement element;
  size_t frame;
  size_t key;
};
// How an element's outlines paint, for the import's painted region.
struct OutlineFill {
  bool evenOdd = false;
  bool filled = true;
};

// The outlines one element gave, outlines[first, first + count) of a state.
struct Batch {
  size_t key, first, count;
  OutlineFill fill;  // the element's (outlines of the walk)
};

// The drawing's clip paths by id.
using ClipMap = std::unordered_map<std::string_view, XmlElement>;

// What a walk gathers and what went wrong. The walk has one; each range of
// path jobs gets its own, merged by key afterwards.
// (Ranges of jobs read into neighbouring states at once: each on cache lines
// of its own.)
struct alignas(64) ReadState {
  std::vector<Outline> outlines;
  std::vector<Batch> batches;
  Outline work;                    // the sub-path being read from path data
  SvgOutlineSink* sink = nullptr;  // where a part's outlines go, when not to `outlines`
  size_t part = 0;
  size_t taken = 0;  // outlines given to the sink
  std::vector<PathJob> jobs;
  std::vector<Frame> frames;
  XmlElement root = nullptr;
  // The drawing's style sheets and clip paths, found before the walk and
  // shared by every state.
  const SvgStyleSheet* sheet = nullptr;
  const ClipMap* clips = nullptr;
  Capture* capture = nullptr;         // set while outlines are gathered, not drawn
  std::deque<SvgClipRegion> regions;  // the clips met, where contexts and frames point
  struct CachedClip {
    XmlElement element;
    Matrix matrix;
    const SvgClipRegion* within;
    const SvgClipRegion* region;
  };
  std::vector<CachedClip> clipCache;                     // the latest few, by where they apply
  std::unordered_map<std::string_view, XmlElement> ids;  // filled at the first <use>
  bool idsReady = false;
  std::vector<XmlElement> useChain;  // referenced elements being expanded
  int failure = kDesignOk;
  std::string failureText;
  size_t failureKey = 0;
  double rootHeightPx = 0;
  bool rootSeen = false;
  size_t nextKey = 0;  // document order of what comes next
  size_t segments = 0;
  size_t useExpansions = 0;
  size_t captureExpansions = 0;
  size_t brokenValues = 0;
  size_t unknownElements = 0;
  size_t unresolvedUses = 0;
  size_t invisible = 0;         // drawing elements left out: nothing of them shows
  size_t clipped = 0;           // elements cut by a clip path
  size_t closedAsFilled = 0;    // sub-paths without Z whose ends the fill joined
  size_t centreLines = 0;       // unfilled stroked elements read as their centre lines
  size_t unevenStrokes = 0;     // strokes outlined under a scale that differs by direction
  bool strokeOutlines = false;  // strokes become the outlines of their width
  // The walk keeps its outlines until the sink is known: it counts those
  // that surely become shapes against the sink's room.
  size_t capacity = static_cast<size_t>(-1);
  size_t fitting = 0;

  // Within one state failures come in key order: the first one counts.
  // (Out of line: it is the rare way out of the hot loops.)
  void Fail(int code, std::string text);
  void AddJob(XmlElement element, size_t frame) { jobs.push_back({element, frame, nextKey++}); }
  // An outline of the element being read (the one keyed `nextKey`).
  void Emit(Outline& o, const OutlineFill& fill) {
    if (sink) {
      sink->Take(part, o, {nextKey, fill.evenOdd, fill.filled});
      ++taken;
      if (sink->Full()) Fail(kDesignSvgTooManyShapes, {});
    } else {
      outlines.push_back(o);
    }
  }
};

// The style sheets and clip paths of the drawing under `root`, wherever they
// stand: every element sees all of them, whatever comes first and on
// whichever thread.
void FindSheetsAndClips(XmlElement root, SvgStyleSheet& sheet, ClipMap& clips);

// Walks the drawing from `st.root` (its sheets and clips set): reads its
// containers, references and basic shapes into `st.outlines` and
// `st.batches`, and notes each <path> in `st.jobs` under a frame of
// `st.frames`. A fault of the drawing is recorded in `st`.
void WalkDrawing(ReadState& st);

// Reads one noted path into `st`, a range's state that takes the walk's
// root, sheets, clips and sink, under `frame` of the walk.
void ReadPathJob(ReadState& st, const Frame& frame, XmlElement path);

}  // namespace orv::svgwalk
