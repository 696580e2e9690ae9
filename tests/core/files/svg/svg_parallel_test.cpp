// The import reads large drawings in parts on several threads and writes
// records straight from each outline; these tests hold it to the plain
// reading: the same records, warnings and failures on one thread and on
// many, and the same records as building them one by one from the outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "files/design_file.h"
#include "files/svg_reader.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "svg_test_support.h"

namespace orv {
namespace {

using namespace svgtest;

// More than a megabyte with something of every kind between the root's
// children: comments holding tags, CDATA, processing instructions, a quoted
// '>', groups with transforms, references to a path and to a group, basic
// shapes (read by the walk itself) between paths, and text in text. Paths
// straight under the root have ids that references find before and after
// them, and two of the ids are also given to groups, one before its path
// and one after it (the first in the drawing counts).
std::string LargeDrawing(bool withNamespace = true) {
  std::string s = "<?xml version=\"1.0\"?>\n<!-- made for the test -->\n<svg ";
  if (withNamespace) s += "xmlns=\"http://www.w3.org/2000/svg\" ";
  s += "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400mm\" height=\"300mm\" viewBox=\"0 0 400 "
       "300\">\n"
       "<defs><path id=\"leaf\" d=\"M0,0 C1,-1 2,-1 3,0 C2,1 1,1 0,0 Z\"/>"
       "<g id=\"pair\"><rect width=\"2\" height=\"1\"/><path d=\"M3,0 h1 v1 h-1 z\"/></g>"
       "<g id=\"p9\"><circle r=\"5\"/></g></defs>\n";
  char line[600];
  for (int i = 0; i < 14000; ++i) {
    const double x = (i % 100) * 4.0, y = (i / 100) * 4.0;
    switch (i % 7) {
      case 0:
        std::snprintf(
            line, sizeof line,
            "<g transform=\"translate(%.1f,%.1f) rotate(15)\"><path d=\"M0.2,0.2 C1,0.1 2,0.3 2.8,0.2 "
            "L3,3 H0.2 Z M1,1 v1 h1 v-1 z\"/><circle cx=\"1.5\" cy=\"1.5\" r=\"0.3\"/>"
            "<![CDATA[ <not a tag> ]]></g>\n",
            x, y);
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"3\" height=\"2\" rx=\"0.5\"/>\n", x, y);
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "<!-- <path d=\"M0 0 h 9\"/> is not drawn -->\n<path id=\"p%d\" data-note=\"a > b\" "
                      "d=\"M%.1f,%.1f a1.5,1 0 1 0 3,0 a1.5,1 0 1 0 -3,0 z\"/>\n",
                      i, x, y + 1);
        break;
      case 3:
        // A path further on, or (every other time) one before.
        std::snprintf(line, sizeof line,
                      "<use xlink:href=\"#leaf\" x=\"%.1f\" y=\"%.1f\"/><use xlink:href=\"#p%d\" x=\"1\"/>\n",
                      x, y, i % 2 == 0 ? i + 6 : std::max(2, i - 1));
        break;
      case 4:
        std::snprintf(line, sizeof line, "<use xlink:href=\"#pair\" x=\"%.1f\" y=\"%.1f\"/>\n", x, y);
        break;
      case 5:
        std::snprintf(line, sizeof line, "<text x=\"%.1f\" y=\"%.1f\">Hi <text>there</text></text>\n", x, y);
        break;
      default:
        std::snprintf(line, sizeof line,
                      "<?note %d?><path transform=\"scale(1.01)\" d=\"M%.1f %.1f h 3 v 3 h -3 z m 0.5 0.5 h2 "
                      "v2 h-2z\"/>\n",
                      i, x, y);
        break;
    }
    s += line;
  }
  s += "<defs><g id=\"p16\"><rect width=\"1\" height=\"1\"/></g></defs>\n</svg>\n<!-- end -->\n";
  return s;
}

struct Import {
  int result = 0;
  std::vector<std::vector<uint8_t>> records;  // the header first
  std::vector<std::string> warnings;
};

Import ImportOn(size_t threads, const std::string& text, bool keepOverlaps = false) {
  SetWorkerLimit(threads);
  Import im;
  HandleHeap heap;
  SvgReadOptions options;
  options.keepOverlaps = keepOverlaps;
  im.result = EnumerateSvgBytes(
      heap, AsBytes(text),
      [&](ObjectHandle h) {
        const auto b = heap.Bytes(h);
        im.records.emplace_back(b.begin(), b.end());
        if (b[0] != 0) heap.Free(h);
        return true;
      },
      &im.warnings, options);
  SetWorkerLimit(0);
  return im;
}

// The records built one by one from the plainly read and classified outlines:
// what the import gives with the overlaps kept.
std::vector<std::vector<uint8_t>> OneByOne(const std::string& text) {
  std::vector<Outline> outlines;
  EXPECT_EQ(ReadSvgOutlines(AsBytes(text), outlines), kDesignOk);
  const std::vector<uint8_t> codes = ClassifyOutlines(outlines);
  HandleHeap heap;
  std::vector<std::vector<uint8_t>> records;
  for (size_t i = 0; i < outlines.size(); ++i) {
    const ObjectHandle h = BuildRecord(heap, {outlines[i]}, kFileShapeType, OF_LIBRARY_BIT, codes[i]);
    const auto b = heap.Bytes(h);
    records.emplace_back(b.begin(), b.end());
    heap.Free(h);
  }
  return records;
}

TEST(SvgInParts, ALargeDrawingGivesTheSameRecordsOnOneThreadAndOnMany) {
  // The drawing's references overlap what they copy and some of its
  // sub-paths nest the same way round: its painted regions too must come
  // out the same on any number of threads.
  const std::string text = LargeDrawing();
  ASSERT_GT(text.size(), 1u << 20);
  for (const bool keepOverlaps : {false, true}) {
    SCOPED_TRACE(keepOverlaps ? "overlaps kept" : "overlaps merged");
    const Import one = ImportOn(1, text, keepOverlaps);
    const Import many = ImportOn(0, text, keepOverlaps);
    ASSERT_EQ(one.result, kDesignOk);
    EXPECT_EQ(many.result, kDesignOk);
    EXPECT_GT(one.records.size(), keepOverlaps ? 15000u : 10000u);
    EXPECT_EQ(many.warnings, one.warnings);
    EXPECT_TRUE(many.records == one.records) << "the records differ between one thread and many";
    // 2000 text elements, each holding another: counted once each.
    ASSERT_FALSE(one.warnings.empty());
    EXPECT_EQ(one.warnings[0], "SVG: 2000 text element(s) skipped: convert text to paths to import it");
    const bool mergedNoted = std::find_if(one.warnings.begin(), one.warnings.end(), [](const std::string& w) {
                               return w.find("merged into their painted region") != std::string::npos;
                             }) != one.warnings.end();
    EXPECT_EQ(mergedNoted, !keepOverlaps);
    if (!keepOverlaps) continue;
    std::vector<std::vector<uint8_t>> shapes(one.records.begin() + 1, one.records.end());
    EXPECT_TRUE(shapes == OneByOne(text)) << "the records differ from building them one by one";
  }
}

TEST(SvgInParts, ADrawingWithoutItsNamespaceReadsTheSameInParts) {
  const Import plain = ImportOn(0, LargeDrawing(true));
  const Import bare = ImportOn(0, LargeDrawing(false));
  EXPECT_EQ(bare.result, kDesignOk) << ::testing::PrintToString(bare.warnings);
  EXPECT_TRUE(bare.records == plain.records);
}

TEST(SvgInParts, ALargeDrawingThatIsNotDrawnGivesNothingInParts) {
  // A root of no width is not drawn: neither are the paths read in parts.
  std::string text = LargeDrawing();
  const size_t at = text.find("width=\"400mm\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "width=\"0mm\"");
  const Import one = ImportOn(1, text);
  const Import many = ImportOn(0, text);
  EXPECT_EQ(one.result, kDesignSvgNoShapes);
  EXPECT_EQ(many.result, one.result);
  EXPECT_EQ(many.warnings, one.warnings);
}

TEST(SvgInParts, DamageAnywhereReadsAlikeOnOneThreadAndOnMany) {
  // Bytes that move where tags, quotes, comments and sections begin or end.
  const std::string good = LargeDrawing();
  const char kBytes[] = {'<', '>', '"', '\'', '/', '!', '-', '?', '[', ']', ' ', 'x'};
  std::mt19937 random(20261222);
  for (int round = 0; round < 8; ++round) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = kBytes[random() % sizeof kBytes];
    const Import one = ImportOn(1, bad);
    const Import many = ImportOn(0, bad);
    EXPECT_EQ(one.result, many.result) << "round " << round;
    EXPECT_EQ(one.warnings, many.warnings) << "round " << round;
    EXPECT_TRUE(one.records == many.records) << "round " << round;
  }
}

TEST(SvgInParts, EveryFixtureGivesTheRecordsBuiltOneByOne) {
  const std::filesystem::path dir =
      std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/core/files/svg/fixtures";
  size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Import im = ImportOn(0, text);
    if (im.result != kDesignOk) continue;
    std::vector<std::vector<uint8_t>> shapes(im.records.begin() + 1, im.records.end());
    EXPECT_TRUE(shapes == OneByOne(text)) << entry.path().filename();
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace orv
