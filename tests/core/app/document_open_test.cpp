#include "app/document_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/session.h"
#include "app/startup.h"
#include "edit/material_box.h"
#include "files/design_file.h"
#include "geometry/transform.h"
#include "model/record_builder.h"
#include "model/record_extents.h"
#include "support/address_limit.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using orv::testing::RecordingServices;

const std::string kExample = ORVANE_SOURCE_DIR "/examples/sign.plt";

class DocumentOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config" / "zeb.ini") << "[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\n";
    std::ofstream(dir_ / "config" / "Orvane.ini") << "[Orvane]\nautoview=1\n";
  }

  Session& Start(ProgramMode mode = ProgramMode::kNormal) {
    session_ = std::make_unique<Session>(services_, ConfigPathsFor((dir_ / "config").string()), mode);
    EXPECT_TRUE(LoadSettingsAtStart(*session_));
    return *session_;
  }

  // A design of one square shape spanning the given world box.
  std::string WriteSquare(const std::string& name, double x0, double y0, double x1, double y1) {
    HandleHeap heap;
    Outline o;
    o.closed = true;
    o.start = {x0, y0};
    o.segments = {{false, {}, {}, {x1, y0}}, {false, {}, {}, {x1, y1}}, {false, {}, {}, {x0, y1}}};
    const ObjectHandle h = BuildRecord(heap, {o}, kFileShapeType, OF_LIBRARY_BIT, CONTOUR_OUTER);
    const std::string path = (dir_ / name).string();
    PlotFileWriter w;
    EXPECT_EQ(w.Create(path), kDesignOk);
    EXPECT_EQ(w.Append(heap, h), kDesignOk);
    DesignHeader dh;
    dh.PrepareForPlotFile(1, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                          static_cast<int32_t>(y1));
    const ObjectHandle hd = heap.Alloc(hdr::kSize);
    std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(hd));
    EXPECT_EQ(w.Append(heap, hd), kDesignOk);
    EXPECT_EQ(w.Finish(), kDesignOk);
    return path;
  }

  ObjectHandle MaterialBox() {
    ObjectLists& l = session_->doc.lists;
    for (uint32_t i = 0; i < l.path.count; ++i) {
      auto r = RecordOf(l.heap, l.At(kPathList, i));
      if (r && r->Type() == PT_MATERIAL_BOX && !r->Has(OF_DELETED)) return l.At(kPathList, i);
    }
    return 0;
  }

  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
  RecordingServices services_;
  std::unique_ptr<Session> session_;
};

TEST_F(DocumentOpenTest, ReadsADesignWithProgressAndRemembersTheJobsDirectory) {
  Session& s = Start();
  s.shell.currentDir = dir_.string();
  ASSERT_TRUE(ReadDocument(s, kExample));
  EXPECT_EQ(CountLive(s.doc.lists.heap, s.doc.lists.design.block), 10u);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmax, 12.5);
  ASSERT_FALSE(services_.statusHistory.empty());
  EXPECT_EQ(services_.statusHistory.front(), "00001 of 00010 Objects read");
  EXPECT_EQ(services_.status, "");  // cleared at the end
  EXPECT_EQ(s.shell.panelSelection, "All");
  EXPECT_EQ(services_.waitDepth, 0);
  EXPECT_TRUE(services_.boxes.empty());
  EXPECT_EQ(s.shell.jobsDir, dir_.string());
  EXPECT_EQ(IniFile(s.paths.programIni).ReadString("info", "jobsdir", ""), dir_.string());
  EXPECT_EQ(fs::path(s.shell.tempFileName).filename().string().rfind("TTT", 0), 0u);
  EXPECT_TRUE(fs::exists(s.shell.tempFileName));
}

TEST_F(DocumentOpenTest, AFileThatIsNoDesignIsReportedWithItsPath) {
  Session& s = Start();
  const std::string bad = (dir_ / "config" / "zeb.ini").string();
  s.shell.jobsDir = "/jobs-dir";
  EXPECT_FALSE(ReadDocument(s, bad));
  ASSERT_EQ(services_.Numbers(), std::vector<int>{838});
  EXPECT_EQ(services_.boxes[0].request.text, "Not a valid PLT/JOB/RJF file\n" + bad);
  EXPECT_EQ(services_.boxes[0].request.helpContext, 838);
  EXPECT_EQ(services_.boxes[0].request.style.icon, Icon::kHand);
  EXPECT_EQ(s.doc.lists.design.count, 0u);
  EXPECT_FALSE(s.shell.menu.IsEnabled(cmd::kUseMaterial));
  EXPECT_EQ(s.shell.currentDir, "/jobs-dir");
  EXPECT_EQ(services_.waitDepth, 0);
}

TEST_F(DocumentOpenTest, RunningOutOfMemoryWhileReadingADrawingIsMessage811) {
#if defined(ORVANE_NO_ADDRESS_LIMIT)
  GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
#else
  // 800 000 squares, 21 MB: the file fits in the memory left, its parse does not.
  const std::string path = (dir_ / "squares.svg").string();
  std::ofstream(path, std::ios::binary) << orv::testing::TinySquares(800000);
  // A child of its own, started afresh: the pool's threads do not survive a plain fork.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Session& s = Start();
        if (!orv::testing::LimitAddressSpace(64u << 20)) std::exit(3);
        const bool read = ReadDocument(s, path);
        const bool told = services_.Numbers() == std::vector<int>{811} &&
                          services_.boxes[0].request.text == "No memory Available\n" + path;
        const bool ok = !read && told && s.doc.lists.design.count == 0;
        session_.reset();  // exit() unwinds nothing: what the child made goes here
        std::error_code ec;
        fs::remove_all(dir_, ec);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
#endif
}

TEST_F(DocumentOpenTest, OpenFromTheCommandLineSetsTitleAndMenus) {
  Session& s = Start();
  s.shell.pendingNames = {kExample};
  OpenDocument(s);
  EXPECT_EQ(s.shell.title, "Orvane - sign.plt");
  EXPECT_EQ(s.shell.documentFilePart, "sign.plt");
  EXPECT_TRUE(s.shell.artShown);
  for (int c : {cmd::kSelectAll, cmd::kReverseSelect, cmd::kHorizontalCutline, cmd::kUseMaterial,
                cmd::kStartEndPosition, cmd::kZoomView})
    EXPECT_TRUE(s.shell.menu.IsEnabled(c)) << c;
  EXPECT_FALSE(s.shell.menu.IsEnabled(cmd::kOutput));  // nothing to output yet
  EXPECT_FALSE(s.shell.menu.IsEnabled(cmd::kUndo));
  EXPECT_EQ(s.shell.documentChanged, 0);
}

TEST_F(DocumentOpenTest, MissingCommandLineNameBeepsAndOffersTheDialogOrEndsAQuickPlot) {
  {
    Session& s = Start();
    s.shell.pendingNames = {(dir_ / "missing.plt").string()};
    OpenDocument(s);
    EXPECT_EQ(services_.log.front(), "beep");
    EXPECT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOpen});
    EXPECT_FALSE(s.shell.closeRequested);
  }
  {
    Session& s = Start(ProgramMode::kQuickPlot);
    s.shell.pendingNames = {(dir_ / "missing.plt").string()};
    OpenDocument(s);
    EXPECT_TRUE(s.shell.closeRequested);
  }
}

TEST_F(DocumentOpenTest, QuickPlotTitleNamesTheModeAndPostsOutput) {
  Session& s = Start(ProgramMode::kQuickPlot);
  s.shell.pendingNames = {kExample};
  OpenDocument(s);
  EXPECT_EQ(s.shell.title, "Orvane - QuickPlot");
  EXPECT_EQ(s.shell.postedCommands, std::vector<int>{cmd::kOutput});
}

TEST_F(DocumentOpenTest, CancelledChooserChangesNothing) {
  Session& s = Start();
  s.shell.title = "before";
  OpenDocument(s);
  ASSERT_EQ(services_.choosers.size(), 1u);
  EXPECT_EQ(services_.choosers[0].filter, "*.rjf");
  EXPECT_EQ(services_.choosers[0].defaultExtension, ".RJF");
  EXPECT_EQ(services_.choosers[0].helpContext, cmd::kOpen);
  EXPECT_EQ(s.shell.title, "before");
}

TEST_F(DocumentOpenTest, ChosenFileIsOpenedAndItsFolderBecomesTheJobsDirectory) {
  Session& s = Start();
  const std::string path = WriteSquare("chosen.plt", 1000, 1000, 2000, 2000);
  services_.openAnswer = path;
  OpenDocument(s);
  EXPECT_EQ(s.shell.title, "Orvane - chosen.plt");
  EXPECT_EQ(s.shell.jobsDir, dir_.string());
}

TEST_F(DocumentOpenTest, MaterialBoxAddsMarginsOnlyLeftAndBottom) {
  Session& s = Start();
  ASSERT_TRUE(ReadDocument(s, WriteSquare("a.plt", 1000, 2000, 5000, 4000)));
  // Material smaller than the design: the extents are the design plus the margin.
  s.doc.materialLengthInches = 1;
  s.doc.materialHeightInches = 1;
  BuildMaterialBox(s.doc, s.shell, true);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmin, 0.5);
  EXPECT_DOUBLE_EQ(s.doc.extents.ymin, 1.5);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmax, 5.0);
  EXPECT_DOUBLE_EQ(s.doc.extents.ymax, 4.0);
  EXPECT_DOUBLE_EQ(s.doc.extents.width, 4.5);
  const ObjectHandle box = MaterialBox();
  ASSERT_NE(box, 0);
  RecordRef r(s.doc.lists.heap.Data(box));
  EXPECT_EQ(r.NodeCount(), 5);
  EXPECT_EQ(r.XOffset(), 500);
  EXPECT_EQ(r.YOffset(), 1500);
  EXPECT_EQ(s.doc.lists.heap.Data(box)[rec::kHeaderSize] & NF_CONTOUR_MASK, CONTOUR_OUTER);
  EXPECT_EQ(r.State(), OF_VISIBLE | OF_REDRAW | OF_NEW);
  EXPECT_FALSE(HasLiveOutputPath(s.doc.lists));

  // Material larger than the design sets the far edges.
  s.doc.materialLengthInches = 10;
  s.doc.materialHeightInches = 8;
  BuildMaterialBox(s.doc, s.shell, true);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmax, 10.5);
  EXPECT_DOUBLE_EQ(s.doc.extents.ymax, 9.5);

  // Off: the rectangle goes, the extents are the design's again.
  BuildMaterialBox(s.doc, s.shell, false);
  EXPECT_EQ(MaterialBox(), 0);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmin, 1.0);
  EXPECT_DOUBLE_EQ(s.doc.extents.xmax, 5.0);
}

// An arch whose control points rise a whole inch above the curve's top: the
// header, the records and so the material box all take the curve's own box.
TEST_F(DocumentOpenTest, AnArchGetsTheMarginAskedFromItsDrawnBox) {
  Session& s = Start();
  const std::string arch = (dir_ / "arch.svg").string();
  std::ofstream(arch)
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4in\" height=\"4in\" viewBox=\"0 0 4 4\">"
         "<path d=\"M 1 3 C 1 1 3 1 3 3 Z\"/></svg>";
  ASSERT_TRUE(ReadDocument(s, arch));
  ASSERT_DOUBLE_EQ(s.doc.extents.ymin, 1.0);
  ASSERT_DOUBLE_EQ(s.doc.extents.ymax, 2.5);  // the curve's top, not its controls' 3.0
  WorldBox box;
  ASSERT_TRUE(ListExtents(s.doc.lists.heap, s.doc.lists.design.block, box));
  EXPECT_EQ(box.minY, 1000);
  EXPECT_EQ(box.maxY, 2500);
  s.doc.materialLengthInches = 1;
  s.doc.materialHeightInches = 1;
  BuildMaterialBox(s.doc, s.shell, true);
  EXPECT_DOUBLE_EQ(s.doc.extents.ymin, 0.5);
  EXPECT_DOUBLE_EQ(s.doc.extents.ymax, 2.5);
}

TEST_F(DocumentOpenTest, TheTemporaryFileGoesWithTheSession) {
  std::string temp;
  {
    Session& s = Start();
    ASSERT_TRUE(ReadDocument(s, kExample));
    temp = s.shell.tempFileName;
    EXPECT_TRUE(fs::exists(temp));
    session_.reset();
  }
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(DocumentOpenTest, MaterialBoxScaleStepsUpPastThirtyThousandWorldUnits) {
  struct Case {
    double lengthInches;
    double expectedScale;
  };
  for (const Case c : {Case{30.0, 1.0}, Case{30.001, 2.0}, Case{60.001, 3.0}}) {
    Session& s = Start();
    // The design starts at 0.5 in, so with the margin the box starts at 0.
    ASSERT_TRUE(ReadDocument(s, WriteSquare("b.plt", 500, 500, 1500, 1500)));
    s.doc.materialLengthInches = c.lengthInches;
    s.doc.materialHeightInches = 2;
    BuildMaterialBox(s.doc, s.shell, true);
    const ObjectHandle box = MaterialBox();
    ASSERT_NE(box, 0);
    EXPECT_EQ(RecordRef(s.doc.lists.heap.Data(box)).XScale(), c.expectedScale) << c.lengthInches;
    EXPECT_EQ(RecordRef(s.doc.lists.heap.Data(box)).YScale(), 1.0);
    const std::vector<Node> nodes = ReadNodes(s.doc.lists.heap.Bytes(box));
    EXPECT_NEAR(nodes[1].x * c.expectedScale, c.lengthInches * 1000, c.expectedScale);
  }
}

TEST_F(DocumentOpenTest, UseMaterialDuringReadChecksItsEntryAndBuildsTheBox) {
  Session& s = Start();
  s.doc.useMaterial = true;
  ASSERT_TRUE(ReadDocument(s, kExample));
  EXPECT_TRUE(s.shell.menu.IsChecked(cmd::kUseMaterial));
  EXPECT_NE(MaterialBox(), 0);
  // The size came from the settings' defaults.
  EXPECT_DOUBLE_EQ(s.doc.materialHeightInches, 24.0);
  EXPECT_DOUBLE_EQ(s.doc.materialLengthInches, 36.0);
}

TEST_F(DocumentOpenTest, NoRouterEndsTheStartWith835) {
  std::ofstream(dir_ / "config" / "zeb.ini", std::ios::trunc)
      << "[plotters]\nPen=1,0.001,48,96,51,3,600,200\n";
  Session s(services_, ConfigPathsFor((dir_ / "config").string()));
  EXPECT_FALSE(LoadSettingsAtStart(s));
  EXPECT_EQ(services_.Numbers(), std::vector<int>{835});
  EXPECT_EQ(services_.boxes[0].request.text, "No Routers installed, use ZIDEREZE\nSettings read from " +
                                                 (dir_ / "config" / "zeb.ini").string() +
                                                 ": no router of device kind 5 in section [plotters]");
}

}  // namespace
}  // namespace orv
