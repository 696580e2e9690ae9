#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_app.h"
#include "files/design_file.h"
#include "model/design_header.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "model/record_nodes.h"
#include "support/address_limit.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const std::string kSign = ORVANE_SOURCE_DIR "/examples/sign.svg";
const std::string kConfig = ORVANE_SOURCE_DIR "/examples/config";

orv::testing::CliRun Cli(std::vector<std::string> args) { return orv::testing::RunCliWith(std::move(args)); }

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CliImport, WritesADesignThatOpensLikeTheDrawing) {
  const orv::testing::TempDir dir;
  const std::string plt = dir / "sign.plt";
  const orv::testing::CliRun r = Cli({"import", kSign, "-o", plt});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "12 shapes written to " + plt + "\n");

  const orv::testing::CliRun fromPlt = Cli({"--config", kConfig, "info", "--json", plt});
  const orv::testing::CliRun fromSvg = Cli({"--config", kConfig, "info", "--json", kSign});
  ASSERT_EQ(fromPlt.code, kExitOk) << fromPlt.err;
  ASSERT_EQ(fromSvg.code, kExitOk) << fromSvg.err;
  EXPECT_EQ(fromPlt.out, fromSvg.out);
  EXPECT_NE(fromSvg.out.find("\"shapes\":12,"), std::string::npos) << fromSvg.out;
  // The holes' arcs are stored as cubics whose rounded control points dip a
  // quarter of a world unit past the circle: the box holds what is stored.
  EXPECT_NE(fromSvg.out.find("\"extents_in\":[0.125,0.124,11.875,3.876]"), std::string::npos) << fromSvg.out;
  EXPECT_EQ(fromSvg.err, "");  // the sign's <title> is no text to warn about
}

TEST(CliImport, RunningOutOfMemoryIsMessage811AndNoAbort) {
#if defined(ORVANE_NO_ADDRESS_LIMIT)
  GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
#else
  const orv::testing::TempDir dir;
  const std::string in = dir / "squares.svg", out = dir / "squares.plt";
  Write(in, orv::testing::TinySquares(800000));
  // A child of its own, started afresh: the pool's threads do not survive a plain fork.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!orv::testing::LimitAddressSpace(64u << 20)) std::exit(3);
        const orv::testing::CliRun r = Cli({"import", in, "-o", out});
        const bool ok = r.code == kExitFailed && r.err == "orvane: [811] No memory Available\n" + in + "\n";
        std::error_code ec;
        fs::remove_all(dir.Path(), ec);  // exit() unwinds nothing
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_FALSE(fs::exists(out));
#endif
}

TEST(CliImport, BadDrawingsAreRefusedWithTheCauseAndNothingIsWritten) {
  const orv::testing::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>", "SVG: not well-formed XML"},
      {"<?xml version=\"1.0\"?><html/>", "SVG: the outermost element is not <svg>"},
      {"OPLT garbage", ""},
  };
  for (const auto& [text, cause] : cases) {
    SCOPED_TRACE(text);
    const std::string in = dir / "bad.svg", out = dir / "bad.plt";
    Write(in, text);
    const orv::testing::CliRun r = Cli({"import", in, "-o", out});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_NE(r.err.find("orvane: [838] Not a valid PLT/JOB/RJF file\n" + in), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
              1);  // no leftovers
  }
}

TEST(CliImport, AnUnwritableTargetFailsWithTheWriteError) {
  const orv::testing::TempDir dir;
  const orv::testing::CliRun r = Cli({"import", kSign, "-o", dir / "missing/sign.plt"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("orvane: [843] Write Error"), std::string::npos) << r.err;
}

TEST(CliImport, AMissingDrawingCannotBeOpened) {
  const orv::testing::TempDir dir;
  const orv::testing::CliRun r = Cli({"import", dir / "missing.svg", "-o", dir / "out.plt"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err, "orvane: [806] Can not open file " + (dir / "missing.svg") + "\n");
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A design file as an older writer might leave it: a marked shape, state
// bytes, source/link/group fields and contour bits on the second node, and a
// header whose box and frame belong to another drawing.
TEST(CliImport, ADesignFileIsWrittenAsOpenShowsIt) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "old.plt", out = dir / "new.plt";
  {
    HandleHeap heap;
    PlotFileWriter w;
    ASSERT_EQ(w.Create(in), kDesignOk);
    auto square = [&](double x, double y, uint8_t attr) {
      Outline o;
      o.closed = true;
      o.start = {x, y};
      o.segments = {{false, {}, {}, {x + 1000, y}},
                    {false, {}, {}, {x + 1000, y + 1000}},
                    {false, {}, {}, {x, y + 1000}}};
      const ObjectHandle h = BuildRecord(heap, {o}, kFileShapeType, 0, 0);
      RecordRef r(heap.Data(h));
      r.SetAttr(attr);
      r.SetState(0x7E);
      r.SetSource(7);
      r.SetLink(8);
      r.SetGroup(9);
      uint8_t* p = heap.Data(h);
      const size_t second = rec::kHeaderSize + r.NodeAt(rec::kHeaderSize).Size();
      p[second] = static_cast<uint8_t>(p[second] | NF_CONTOUR_MASK);
      return h;
    };
    ASSERT_EQ(w.Append(heap, square(1000, 1000, 0)), kDesignOk);
    ASSERT_EQ(w.Append(heap, square(5000, 5000, AM_MARK)), kDesignOk);  // opening skips it
    const ObjectHandle header = heap.Alloc(hdr::kSize);
    DesignHeader dh;
    dh.PrepareForPlotFile(2, -9000, -9000, 90000, 90000);
    std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(header));
    ASSERT_EQ(w.Append(heap, header), kDesignOk);
    ASSERT_EQ(w.Finish(), kDesignOk);
  }
  const orv::testing::CliRun r = Cli({"import", in, "-o", out});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "1 shape written to " + out + "\n");

  HandleHeap heap;
  std::vector<std::vector<uint8_t>> read;
  ASSERT_EQ(EnumerateDesignFile(heap, out,
                                [&](ObjectHandle h) {
                                  const auto b = heap.Bytes(h);
                                  read.emplace_back(b.begin(), b.end());
                                  if (b[0] != 0) heap.Free(h);
                                  return true;
                                }),
            kDesignOk);
  ASSERT_EQ(read.size(), 2u);
  DesignHeader dh;
  std::copy_n(read[0].begin(), hdr::kSize, dh.bytes.begin());
  EXPECT_EQ(dh.ObjectCount(), 1);
  EXPECT_EQ(dh.XMin(), 1000);
  EXPECT_EQ(dh.YMin(), 1000);
  EXPECT_EQ(dh.XMax(), 2000);
  EXPECT_EQ(dh.YMax(), 2000);
  RecordRef shape(read[1].data());
  EXPECT_EQ(shape.Source(), 0);
  EXPECT_EQ(shape.Link(), 0);
  EXPECT_EQ(shape.Group(), 0);
  EXPECT_EQ(shape.State() & ~OF_LIBRARY_BIT, OF_VISIBLE | OF_REDRAW);
  const size_t second = rec::kHeaderSize + shape.NodeAt(rec::kHeaderSize).Size();
  EXPECT_EQ(read[1][second] & NF_CONTOUR_MASK, 0);
}

TEST(CliInfo, ShowsWhatTheSvgReaderSkipped) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "text.svg";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 2 1\">"
        "<rect width=\"2\" height=\"1\"/><text>HELLO</text><text>WORLD</text></svg>");
  const orv::testing::CliRun r = Cli({"--config", kConfig, "info", in});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("shapes: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("size: 2.000 x 1.000 in"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "orvane: SVG: 2 text element(s) skipped: convert text to paths to import it\n");
}

TEST(CliImport, OverlapsMergeUnlessKeptAsDrawn) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "pieces.svg", out = dir / "pieces.plt";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 2 1\">"
        "<rect width=\"1.2\" height=\"1\"/><rect x=\"0.8\" width=\"1.2\" height=\"1\"/></svg>");
  const std::string note = "orvane: SVG: 2 overlapping outline(s) merged into their painted region\n";
  const orv::testing::CliRun merged = Cli({"import", in, "-o", out});
  ASSERT_EQ(merged.code, kExitOk) << merged.err;
  EXPECT_EQ(merged.out, "1 shape written to " + out + "\n");
  EXPECT_EQ(merged.err, note);
  const orv::testing::CliRun kept = Cli({"import", "--keep-overlaps", in, "-o", out});
  ASSERT_EQ(kept.code, kExitOk) << kept.err;
  EXPECT_EQ(kept.out, "2 shapes written to " + out + "\n");
  EXPECT_EQ(kept.err, "");
  // The commands that open a design read it the same way.
  const orv::testing::CliRun info = Cli({"--config", kConfig, "info", in});
  EXPECT_NE(info.out.find("shapes: 1\n"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, note);
  const orv::testing::CliRun keptInfo = Cli({"--config", kConfig, "info", "--keep-overlaps", in});
  EXPECT_NE(keptInfo.out.find("shapes: 2\n"), std::string::npos) << keptInfo.out;
  EXPECT_EQ(keptInfo.err, "");
}

// A drawing with a hole, a filled path left without Z, a stroked line and a
// text: the summary gives each shape's contour codes and ends with the
// reader's notes, which still go to standard error as the file is read.
TEST(CliInfo, GivesContourCodesAndEndsWithTheReadersNotes) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "logo.svg";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3in\" height=\"1in\" viewBox=\"0 0 3 1\">"
        "<path fill-rule=\"evenodd\" d=\"M0 0H1V1H0Z M0.2 0.2H0.6V0.6H0.2Z\"/>"
        "<path d=\"M1.2 0.2 L1.8 0.2 L1.5 0.8\"/>"
        "<path fill=\"none\" stroke=\"#000\" d=\"M2.1 0.9 L2.5 0.5 L2.9 0.9\"/>"
        "<text>LOGO</text></svg>");
  const std::string text = "SVG: 1 text element(s) skipped: convert text to paths to import it";
  const std::string closed = "SVG: 1 sub-path(s) closed as filled";

  const orv::testing::CliRun json = Cli({"--config", kConfig, "info", "--json", in});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  EXPECT_NE(json.out.find("\"contours\":[[2],[1],[2],[3]],"), std::string::npos) << json.out;
  const size_t notes = json.out.find("\"notes\":[");
  ASSERT_NE(notes, std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"" + text + "\"", notes), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"" + closed + "\"", notes), std::string::npos) << json.out;

  const orv::testing::CliRun plain = Cli({"--config", kConfig, "info", in});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  const size_t block = plain.out.rfind("\nnotes: ");
  ASSERT_NE(block, std::string::npos) << plain.out;
  EXPECT_GT(block, plain.out.find("\nrouters: ")) << plain.out;
  EXPECT_NE(plain.out.find("\n  " + text + "\n", block), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("\n  " + closed + "\n", block), std::string::npos) << plain.out;
  EXPECT_EQ(plain.err.rfind("orvane: SVG: ", 0), 0u) << plain.err;
  EXPECT_NE(plain.err.find(closed + "\n"), std::string::npos) << plain.err;

  // A design file's shapes have no notes; a record of several sub-paths
  // lists the code on the first node of each.
  const std::string plt = dir / "two.plt";
  {
    HandleHeap heap;
    PlotFileWriter w;
    ASSERT_EQ(w.Create(plt), kDesignOk);
    auto square = [](double x, double y, double side) {
      Outline o;
      o.closed = true;
      o.start = {x, y};
      o.segments = {{false, {}, {}, {x + side, y}},
                    {false, {}, {}, {x + side, y + side}},
                    {false, {}, {}, {x, y + side}}};
      return o;
    };
    const ObjectHandle h =
        BuildRecord(heap, {square(0, 0, 3000), square(1000, 1000, 1000)}, kFileShapeType, 0, 0);
    ASSERT_NE(h, 0);
    uint8_t* p = heap.Data(h);
    p[rec::kHeaderSize] = static_cast<uint8_t>((p[rec::kHeaderSize] & ~NF_CONTOUR_MASK) | CONTOUR_OUTER);
    const size_t second =
        rec::kHeaderSize + 4 * kNodeSize + kNodeSize;  // the first square closes on its start
    ASSERT_TRUE(p[second] & NF_MOVE);
    p[second] = static_cast<uint8_t>((p[second] & ~NF_CONTOUR_MASK) | CONTOUR_INNER);
    ASSERT_EQ(w.Append(heap, h), kDesignOk);
    ASSERT_EQ(w.Append(heap, BuildRecord(heap, {square(5000, 0, 1000)}, kFileShapeType, 0, 0)), kDesignOk);
    const ObjectHandle header = heap.Alloc(hdr::kSize);
    DesignHeader dh;
    dh.PrepareForPlotFile(2, 0, 0, 6000, 3000);
    std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(header));
    ASSERT_EQ(w.Append(heap, header), kDesignOk);
    ASSERT_EQ(w.Finish(), kDesignOk);
  }
  const orv::testing::CliRun design = Cli({"--config", kConfig, "info", "--json", plt});
  ASSERT_EQ(design.code, kExitOk) << design.err;
  EXPECT_NE(design.out.find("\"contours\":[[2,1],[2]],"), std::string::npos) << design.out;
  EXPECT_NE(design.out.find("\"notes\":[]}"), std::string::npos) << design.out;
  const orv::testing::CliRun designText = Cli({"--config", kConfig, "info", plt});
  EXPECT_EQ(designText.out.find("notes:"), std::string::npos) << designText.out;
}

// Strokes come in as centre lines, with a note, unless asked for as outlines.
TEST(CliImport, StrokesAsCentreLinesOrAsOutlines) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "line.svg", out = dir / "line.plt";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4in\" height=\"1in\" viewBox=\"0 0 4 1\">"
        "<path fill=\"none\" stroke=\"#000\" stroke-width=\"0.5\" d=\"M1 0.5 H3\"/></svg>");
  auto extents = [&] {
    const orv::testing::CliRun info = Cli({"--config", kConfig, "info", out});
    EXPECT_EQ(info.code, kExitOk) << info.err;
    const size_t at = info.out.find("extents: ");
    return at == std::string::npos ? std::string() : info.out.substr(at, info.out.find('\n', at) - at);
  };
  for (const char* centre : {"", "centre", "center"}) {
    SCOPED_TRACE(centre);
    std::vector<std::string> args = {"import", in, "-o", out};
    if (*centre) args.insert(args.end(), {"--strokes", centre});
    const orv::testing::CliRun r = Cli(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.err.find("SVG: 1 stroked element(s) imported as centre lines"), std::string::npos) << r.err;
    EXPECT_EQ(extents(), "extents: 1.000 0.500 3.000 0.500 in (xmin ymin xmax ymax)");
  }
  const orv::testing::CliRun r = Cli({"import", in, "-o", out, "--strokes", "outline"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "1 shape written to " + out + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(extents(), "extents: 1.000 0.250 3.000 0.750 in (xmin ymin xmax ymax)");

  EXPECT_EQ(Cli({"import", in, "-o", out, "--strokes", "outlines"}).code, kExitUsage);
}

// The notes end what the import prints, after the count of shapes written.
TEST(CliImport, EndsWithTheReadersNotes) {
  const orv::testing::TempDir dir;
  const std::string in = dir / "open.svg", out = dir / "open.plt";
  Write(in,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1in\" height=\"1in\" viewBox=\"0 0 1 1\">"
        "<path d=\"M0.2 0.2 L0.8 0.2 L0.5 0.8\"/><text>A</text></svg>");
  const std::vector<std::string> args = {"orvane-cli", "import", in, "-o", out};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream both;  // standard output and error as a terminal shows them
  ASSERT_EQ(RunCli(static_cast<int>(argv.size()), argv.data(), both, both), kExitOk) << both.str();
  const std::string said = both.str();
  EXPECT_EQ(said.rfind("1 shape written to " + out + "\norvane: SVG: ", 0), 0u) << said;
  EXPECT_NE(said.find("SVG: 1 text element(s) skipped"), std::string::npos) << said;
  EXPECT_NE(said.find("SVG: 1 sub-path(s) closed as filled\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace orv::cli
