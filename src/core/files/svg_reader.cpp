// The SVG reader: bytes to text (UTF-16 to UTF-8), the depth guard, one
// parse, the walk (svg_walk.h) and then the <path>s it noted, read in
// ranges over the pool's threads and handed to the sink; the notes and the
// failure that counts are gathered last.
#include "files/svg_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "base/parallel.h"
#include "files/svg_walk.h"

namespace orv {

namespace {

using svgwalk::AttributeOf;
using svgwalk::Batch;
using svgwalk::kMaxSegments;
using svgwalk::kSvgNamespace;
using svgwalk::NameOf;
using svgwalk::PathJob;
using svgwalk::ReadState;
using svgwalk::XmlElement;
using svgwalk::XmlNode;

// Elements deeper than this are refused before they can exhaust the stack.
constexpr int kSvgMaxDepth = 256;

// Skips an optional UTF-8 byte-order mark and white space.
size_t ContentStart(std::span<const uint8_t> b) {
  size_t i = 0;
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  return i;
}

bool StartsWith(std::span<const uint8_t> b, size_t at, std::string_view s) {
  return b.size() - at >= s.size() && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}

bool StartsLikeSvg(std::span<const uint8_t> b) {
  const size_t at = ContentStart(b);
  return StartsWith(b, at, "<?xml") || StartsWith(b, at, "<svg") || StartsWith(b, at, "<!--") ||
         StartsWith(b, at, "<!DOCTYPE");
}

// UTF-16 text, told by its byte-order mark or, without one, by a first '<'
// (as XML tells its encodings apart).
enum class Utf16 { kNo, kLittle, kBig };
Utf16 Utf16Order(std::span<const uint8_t> b) {
  if (b.size() < 2) return Utf16::kNo;
  if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)) return Utf16::kLittle;
  if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')) return Utf16::kBig;
  return Utf16::kNo;
}

// The text as UTF-8, without its byte-order mark; false when it is not
// whole UTF-16 (an odd byte at the end, a surrogate without its other
// half). With `units`, only the start is wanted: as many code units.
bool Utf16ToUtf8(std::span<const uint8_t> b, Utf16 order, std::string& out,
                 size_t units = static_cast<size_t>(-1)) {
  const bool big = order == Utf16::kBig;
  auto unit = [&](size_t i) -> uint32_t {
    return big ? (uint32_t{b[i]} << 8) | b[i + 1] : b[i] | (uint32_t{b[i + 1]} << 8);
  };
  size_t i = b[0] == '<' || b[1] == '<' ? 0 : 2;
  const size_t whole = (b.size() - i) / 2;
  if (units == static_cast<size_t>(-1) && (b.size() - i) % 2 != 0) return false;
  const size_t end = i + 2 * std::min(units, whole);
  out.clear();
  out.reserve((end - i) / 2);
  for (; i + 1 < end; i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xDC00 && c < 0xE000) return false;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 3 >= b.size()) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// The '>' that ends the tag whose name ends at `k`, passing over quoted
// attribute values (they may hold '>'); npos when there is none.
size_t TagEnd(std::string_view t, size_t k) {
  const size_t n = t.size();
  while (k < n && t[k] != '>') {
    if (t[k] == '"' || t[k] == '\'') {
      const size_t q = t.find(t[k], k + 1);
      if (q == std::string_view::npos) return std::string_view::npos;
      k = q + 1;
    } else {
      ++k;
    }
  }
  return k < n ? k : std::string_view::npos;
}

// A rough depth of the element tree, read before the parser recurses into it:
// it counts start tags against end tags and skips comments, CDATA, processing
// instructions and declarations. It can overestimate a strange file, never
// underestimate one.
int MaxElementDepth(std::string_view t) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    const size_t at = t.find(end, i);
    i = at == std::string_view::npos ? t.size() : at + end.size();
  };
  while ((i = t.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      const size_t close = TagEnd(t, i + 1);
      if (close == std::string_view::npos) break;
      if (t[close - 1] != '/') deepest = std::max(deepest, ++depth);
      i = close + 1;
    }
  }
  return deepest;
}

// Text elements in the drawing (a text inside another counts once).
size_t CountText(XmlElement e, bool inText) {
  size_t count = 0;
  for (XmlElement c = e->first_node(); c; c = c->next_sibling()) {
    if (c->type() != rapidxml_ns::node_element) continue;
    const bool text = NameOf(c) == "text";
    if (text && !inText) ++count;
    count += CountText(c, inText || text);
  }
  return count;
}

using XmlDocument = rapidxml_ns::xml_document<char>;

// A parsed document and the buffer its nodes live in.
struct ParsedXml {
  std::vector<char> buffer;
  std::unique_ptr<XmlDocument> doc;
  XmlElement root = nullptr;
};

constexpr int kParseFlags = rapidxml_ns::parse_validate_closing_tags;

XmlNode* FirstElement(XmlNode* parent) {
  XmlNode* e = parent->first_node();
  while (e && e->type() != rapidxml_ns::node_element) e = e->next_sibling();
  return e;
}

// The whole text in one parse; false with the parser's message.
bool Parse(std::string_view text, ParsedXml& out, std::string& error) {
  out = ParsedXml();
  out.buffer.assign(text.begin(), text.end());
  std::vector<char>& buffer = out.buffer;
  buffer.push_back('\0');
  out.doc = std::make_unique<XmlDocument>();
  try {
    out.doc->parse<kParseFlags>(buffer.data());
  } catch (const rapidxml_ns::parse_error& e) {
    const char* where = e.where<char>();
    error = std::string("SVG: not well-formed XML: ") + e.what();
    if (where && where >= buffer.data() && where <= buffer.data() + buffer.size())
      error += " at byte " + std::to_string(where - buffer.data());
    return false;
  }
  out.root = FirstElement(out.doc.get());
  return true;
}

void Note(std::vector<std::string>* warnings, size_t count, const char* what) {
  if (!warnings || count == 0) return;
  char line[200];
  std::snprintf(line, sizeof line, "SVG: %zu %s", count, what);
  warnings->push_back(line);
}

int Fail(std::vector<std::string>* warnings, int code, std::string text) {
  if (warnings) warnings->push_back(std::move(text));
  return code;
}

// Reads the noted paths, in ranges over the pool's threads, each range into
// a state of its own.
// Part 0 is what the walk itself read; part r + 1 the jobs of range r.
void ReadPathJobs(ReadState& walk, SvgOutlineSink& sink, std::vector<ReadState>& parts,
                  std::atomic<size_t>& segments) {
  const std::vector<PathJob>& jobs = walk.jobs;
  const size_t grain = GrainFor(jobs.size(), 32);
  parts.resize((jobs.size() + grain - 1) / grain);
  sink.Parts(parts.size() + 1);
  for (const Batch& b : walk.batches) {
    for (size_t i = b.first; i < b.first + b.count; ++i) {
      if (sink.Full()) return;
      sink.Take(0, walk.outlines[i], {b.key, b.fill.evenOdd, b.fill.filled});
    }
  }
  if (jobs.empty()) return;
  ParallelFor(jobs.size(), grain, [&](size_t begin, size_t end) {
    ReadState& st = parts[begin / grain];
    st.rootHeightPx = walk.rootHeightPx;
    st.rootSeen = walk.rootSeen;
    st.sheet = walk.sheet;
    st.clips = walk.clips;
    st.strokeOutlines = walk.strokeOutlines;
    st.root = walk.root;  // for references inside clip paths
    st.sink = &sink;
    st.part = begin / grain + 1;
    if (sink.Full()) {  // before the sink reserves room for this range
      st.Fail(kDesignSvgTooManyShapes, {});
      return;
    }
    size_t dataBytes = 0;
    for (size_t j = begin; j < end; ++j) {
      if (const auto* d = AttributeOf(jobs[j].element, "d")) dataBytes += d->value_size();
    }
    sink.Expect(st.part, dataBytes);
    for (size_t j = begin; j < end; ++j) {
      const PathJob& job = jobs[j];
      st.nextKey = job.key;
      // Past the limit the whole read fails: no use reading on.
      if (segments.load(std::memory_order_relaxed) > kMaxSegments) {
        st.Fail(kDesignSvgTooComplex, "SVG: the drawing has more geometry than can be imported");
        break;
      }
      if (sink.Full()) {
        st.Fail(kDesignSvgTooManyShapes, {});
        break;
      }
      const size_t first = st.taken;
      st.segments = segments.load(std::memory_order_relaxed);
      const size_t counted = st.segments;
      svgwalk::ReadPathJob(st, walk.frames[job.frame], job.element);
      segments.fetch_add(st.segments - counted, std::memory_order_relaxed);
      if (st.taken > first) st.batches.push_back({job.key, first, st.taken - first, {}});
      if (st.failure != kDesignOk) break;  // this range's later jobs come later in the drawing
    }
  });
}

}  // namespace

bool LooksLikeSvg(std::span<const uint8_t> bytes) {
  const Utf16 order = Utf16Order(bytes);
  if (order == Utf16::kNo) return StartsLikeSvg(bytes);
  // Enough of the start for white space and the longest mark.
  std::string head;
  Utf16ToUtf8(bytes, order, head, 256);
  return StartsLikeSvg({reinterpret_cast<const uint8_t*>(head.data()), head.size()});
}

int ReadSvg(std::span<const uint8_t> bytes, SvgOutlineSink& sink, std::vector<SvgRun>& order,
            std::vector<std::string>* warnings, const SvgReadOptions& options) {
  order.clear();
  std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string utf8;
  if (const Utf16 encoding = Utf16Order(bytes); encoding != Utf16::kNo) {
    if (!Utf16ToUtf8(bytes, encoding, utf8))
      return Fail(warnings, kDesignSvgMalformed,
                  "SVG: the text is not valid UTF-16 (an odd number of bytes or a broken surrogate pair)");
    input = utf8;
  }
  // The parser and the walks after it recurse: the rough depth, read first,
  // guards them.
  if (MaxElementDepth(input) > kSvgMaxDepth)
    return Fail(warnings, kDesignSvgTooComplex, "SVG: elements are nested more than 256 deep");

  // A drawing written without its namespace gets it, since svgpp only looks
  // at SVG-namespace elements.
  std::string patched;
  std::string_view text = input;
  ParsedXml xml;
  for (int pass = 0; pass < 2; ++pass) {
    std::string error;
    if (!Parse(text, xml, error)) return Fail(warnings, kDesignSvgMalformed, error);
    XmlElement root = xml.root;
    if (!root || NameOf(root) != "svg")
      return Fail(warnings, kDesignSvgNotSvg, "SVG: the outermost element is not <svg>");
    const std::string_view ns(root->namespace_uri(), root->namespace_uri_size());
    if (ns == kSvgNamespace) break;
    if (pass == 1 || !ns.empty())
      return Fail(warnings, kDesignSvgNotSvg, "SVG: the <svg> element is not in the SVG namespace");
    const char* name = root->name();
    const size_t nameAt = static_cast<size_t>(name - xml.buffer.data()) + root->name_size();
    patched.assign(text.substr(0, nameAt));
    patched += " xmlns=\"http://www.w3.org/2000/svg\"";
    patched.append(text.substr(nameAt));
    text = patched;
  }
  XmlElement root = xml.root;
  ReadState st;
  st.root = root;
  st.capacity = sink.Capacity();
  st.strokeOutlines = options.strokeOutlines;
  const size_t textElements = CountText(root, false);
  SvgStyleSheet sheet;
  svgwalk::ClipMap clips;
  svgwalk::FindSheetsAndClips(root, sheet, clips);
  st.sheet = &sheet;
  st.clips = &clips;
  svgwalk::WalkDrawing(st);
  // Paths after a failure of the walk would not be read by a serial walk
  // either; past the sink's room none is wanted.
  if (st.failure == kDesignSvgTooManyShapes) st.jobs.clear();
  if (st.failure != kDesignOk)
    std::erase_if(st.jobs, [&](const PathJob& j) { return j.key >= st.failureKey; });

  std::vector<ReadState> parts;
  std::atomic<size_t> segments{st.segments};
  ReadPathJobs(st, sink, parts, segments);

  // More shapes than the sink can hold stand whichever part noticed them.
  // The drawing was then not read to its end: what the notes would count is
  // only partly known, so the cause goes alone.
  if (st.failure == kDesignSvgTooManyShapes || sink.Full()) {
    char line[200];
    std::snprintf(line, sizeof line, "SVG: the drawing holds more shapes than a design can (%zu)",
                  sink.Capacity());
    return Fail(warnings, kDesignSvgTooManyShapes, line);
  }

  // The failure earliest in the drawing stands; too much geometry in all
  // stands whichever range noticed it.
  int failure = st.failure;
  std::string failureText = st.failureText;
  size_t failureKey = st.failureKey;
  for (ReadState& p : parts) {
    st.brokenValues += p.brokenValues;
    st.unknownElements += p.unknownElements;
    st.unresolvedUses += p.unresolvedUses;
    st.invisible += p.invisible;
    st.clipped += p.clipped;
    st.closedAsFilled += p.closedAsFilled;
    st.centreLines += p.centreLines;
    st.unevenStrokes += p.unevenStrokes;
    if (p.failure != kDesignOk && (failure == kDesignOk || p.failureKey < failureKey)) {
      failure = p.failure;
      failureText = std::move(p.failureText);
      failureKey = p.failureKey;
    }
  }
  if (segments.load() > kMaxSegments) {
    failure = kDesignSvgTooComplex;
    failureText = "SVG: the drawing has more geometry than can be imported";
  }

  Note(warnings, textElements, "text element(s) skipped: convert text to paths to import it");
  Note(warnings, st.brokenValues, "broken attribute value(s): the shapes before each fault were kept");
  Note(warnings, st.unknownElements, "unknown element(s) skipped");
  Note(warnings, st.unresolvedUses, "<use> reference(s) that could not be resolved were skipped");
  Note(warnings, st.closedAsFilled, "sub-path(s) closed as filled");
  Note(warnings, st.invisible, "element(s) skipped as invisible (no fill or stroke, hidden or transparent)");
  Note(warnings, st.clipped, "element(s) clipped by a clip path");
  Note(warnings, st.centreLines,
       "stroked element(s) imported as centre lines (use --strokes outline to cut their outlines)");
  Note(warnings, st.unevenStrokes, "stroke(s) scaled unevenly were outlined at their average width");
  if (failure != kDesignOk) return Fail(warnings, failure, failureText);

  // Every element's outlines in document order. The ranges' runs follow
  // each other in key order (each range holds jobs in the walk's order, the
  // ranges one after another); the walk's own runs go between them.
  size_t runs = st.batches.size();
  for (const ReadState& p : parts) runs += p.batches.size();
  order.reserve(runs);
  size_t w = 0;
  for (size_t r = 0; r < parts.size(); ++r) {
    for (const Batch& b : parts[r].batches) {
      for (; w < st.batches.size() && st.batches[w].key < b.key; ++w)
        order.push_back({0, st.batches[w].first, st.batches[w].count});
      order.push_back({r + 1, b.first, b.count});
    }
  }
  for (; w < st.batches.size(); ++w) order.push_back({0, st.batches[w].first, st.batches[w].count});
  return kDesignOk;
}

}  // namespace orv
