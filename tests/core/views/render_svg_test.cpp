/*
 * Renders a small document to SVG text and checks it by pattern matching and substring counts
 * instead of an XML parser. The fixture writes its own settings files, opens a session on them and
 * adds simple outlines to the design and path lists. The tests then cover colours, the mark on
 * open contours, which records are left out, and the cut lines between row bands. Because the
 * matching is textual, the order of attributes in the output is part of what is checked.
 */
#include "views/render_svg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "app/session.h"
#include "app/startup.h"
#include "edit/material_box.h"
#include "layout/job_layout.h"
#include "model/record_builder.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Paths of the picture: their type and stroke colour.
std::multimap<int, std::string> PathsOf(const std::string& svg) {
  std::multimap<int, std::string> paths;
  // The stroke must follow the type directly, so a path with the open mark between the two does
  // not match and is missing from the result. Tests use this to count closed outlines alone.
  const std::regex path("<path data-type=\"(\\d+)\" stroke=\"(#[0-9a-f]{6})\" d=\"M[^\"]*\"/>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it)
    paths.emplace(std::stoi((*it)[1]), (*it)[2]);
  return paths;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping occurrences would each
  // count.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class RenderSvgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_);
    // Both files have to exist before the settings are loaded. Each stream is a temporary that
    // closes at the end of its statement, so the text is on disk by then.
    std::ofstream(dir_ / "zeb.ini") << "[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";
    std::ofstream(dir_ / "Orvane.ini") << "[Colors]\nCleanLine=0 128 255\n";
    session_ = std::make_unique<Session>(services_, ConfigPathsFor(dir_.string()));
    ASSERT_TRUE(LoadSettingsAtStart(S()));
    ASSERT_TRUE(ResetObjectLists(S().doc.lists));
  }

  Session& S() { return *session_; }

  // Each outline has one straight side and one curve, so the number of curve commands in the
  // picture equals the number of records added. A failed append ends only this helper, and the
  // test goes on with the failure recorded.
  void Add(uint16_t list, uint8_t type, double x, bool closed = true) {
    Outline o;
    o.closed = closed;
    o.start = {x, 0};
    o.segments = {{false, {}, {}, {x + 1000, 0}}, {true, {x + 1000, 500}, {x + 500, 1000}, {x, 1000}}};
    ASSERT_TRUE(AppendToList(S().doc.lists, list, BuildRecord(S().doc.lists.heap, {o}, type, OF_VISIBLE, 0)));
  }

  // Declared before the path that is built from it, since members are initialised in order.
  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
  orv::testing::RecordingServices services_;
  // Declared last and so destroyed first, while the services it was given still exist.
  std::unique_ptr<Session> session_;
};

TEST_F(RenderSvgTest, ShapesAndPathsInTheirColours) {
  Add(kDesignList, PT_SHAPE, 0);
  Add(kDesignList, PT_SHAPE, 2000);
  Add(kPathList, PT_CLEAN_LINE, 0);
  Add(kPathList, PT_MALE_BASIC, 2000);
  const std::string svg = RenderSvg(S().doc, S());
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);

  const auto paths = PathsOf(svg);
  ASSERT_EQ(paths.size(), 4u) << svg;
  EXPECT_EQ(paths.count(0), 2u);
  // 0 128 255 in the settings file is 00 80 ff in hexadecimal.
  EXPECT_EQ(paths.find(PT_CLEAN_LINE)->second, "#0080ff") << "the colour the settings give";
  EXPECT_EQ(paths.find(0)->second, "#000000");
  EXPECT_NE(paths.find(PT_MALE_BASIC)->second, paths.find(0)->second) << "paths stand out from shapes";
  EXPECT_EQ(CountOf(svg, " C"), 4u) << "curves stay curves";
}

TEST_F(RenderSvgTest, OpenContoursAreMarked) {
  Add(kDesignList, PT_SHAPE, 0, false);
  Add(kDesignList, PT_SHAPE, 2000);
  Add(kPathList, PT_ENGRAVE, 4000, false);
  const std::string svg = RenderSvg(S().doc, S());
  EXPECT_EQ(CountOf(svg, "<path data-type=\"0\" data-open=\"1\" stroke="), 1u) << svg;
  EXPECT_EQ(CountOf(svg, "<path data-type=\"1\" data-open=\"1\" stroke="), 1u) << svg;
  EXPECT_EQ(PathsOf(svg).count(0), 1u) << "the closed shape carries no mark";
}

TEST_F(RenderSvgTest, DeletedRecordsAndTheMaterialBoxWhileOffAreLeftOut) {
  Add(kDesignList, PT_SHAPE, 0);
  Add(kDesignList, PT_SHAPE, 2000);
  // The second shape stays in the list with only its flag set, so the renderer itself has to pass
  // over it.
  RecordRef(S().doc.lists.heap.Data(S().doc.lists.At(kDesignList, 1))).Set(OF_DELETED);
  S().doc.materialLengthInches = 10;
  S().doc.materialHeightInches = 5;
  BuildMaterialBox(S().doc, S().shell, true);
  S().doc.useMaterial = true;
  auto paths = PathsOf(RenderSvg(S().doc, S()));
  EXPECT_EQ(paths.count(0), 1u);
  EXPECT_EQ(paths.count(PT_MATERIAL_BOX), 1u);

  // The box record is not removed or rebuilt here. Only the flag changes, so its absence comes
  // from the check made while drawing.
  S().doc.useMaterial = false;
  paths = PathsOf(RenderSvg(S().doc, S()));
  EXPECT_EQ(paths.count(PT_MATERIAL_BOX), 0u);
}

// The art window and the picture leave out the same records.
TEST_F(RenderSvgTest, WhichRecordsAreDrawn) {
  struct Case {
    uint8_t type, state;
    bool useMaterial, drawn;
  } cases[] = {
      {PT_SHAPE, OF_VISIBLE, false, true},
      {PT_SHAPE, OF_VISIBLE | OF_SELECTED, false, true},
      {PT_SHAPE, 0, false, false},
      {PT_SHAPE, OF_VISIBLE | OF_DELETED, true, false},
      {PT_MATERIAL_BOX, OF_VISIBLE, true, true},
      {PT_MATERIAL_BOX, OF_VISIBLE, false, false},
  };
  for (const Case& c : cases) {
    // A bare header of zeros is enough, since the decision rests on the type, the state and the
    // document's material flag.
    std::vector<uint8_t> record(rec::kHeaderSize);
    record[rec::kType] = c.type;
    record[rec::kState] = c.state;
    S().doc.useMaterial = c.useMaterial;
    EXPECT_EQ(RecordIsDrawn(record, S().doc), c.drawn) << int(c.type) << " " << int(c.state);
  }
  // One byte short of a header. Every byte carries the visible bit, so a state read from it would
  // pass, and the refusal has to come from the length.
  EXPECT_FALSE(RecordIsDrawn(std::vector<uint8_t>(rec::kHeaderSize - 1, OF_VISIBLE), S().doc));
}

TEST_F(RenderSvgTest, CutlinesBetweenRowBands) {
  Add(kDesignList, PT_SHAPE, 0);
  RecomputeLayout(S().doc);
  RoutingParams& p = S().doc.routing;
  p.horizontalPanels = 3;
  // Written after the layout is computed, so the picture is made from these ends. Three bands have
  // two inner borders, at 300 and 600, and the end of the last band at 1000 gets no line.
  p.rowBands[0].end = 300;
  p.rowBands[1].end = 600;
  p.rowBands[2].end = 1000;
  const std::string svg = RenderSvg(S().doc, S());
  EXPECT_EQ(CountOf(svg, "<line class=\"cutline\" stroke=\"#ff0000\""), 2u) << svg;
  EXPECT_NE(svg.find("y1=\"300.0\""), std::string::npos);
  EXPECT_NE(svg.find("y1=\"600.0\""), std::string::npos);
}

}  // namespace
}  // namespace orv
