/*
 * These tests cover the path of a design through a plot file and the editing of the records it is
 * made of. PlotFileWriter takes shape records first and the header last, and puts the file in
 * place at Finish(); the Enumerate functions validate the bytes, then hand the header and the
 * shapes to a callback. Further tests append and insert nodes, work out contour codes and rescale
 * a record when a point is moved out of range. Records live as blocks in a HandleHeap, mostly one
 * made for the test, so its live count can show what was left behind.
 */
#include "files/design_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "model/design_header.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "model/record_nodes.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Three segments are enough for four sides, since the closed flag stands for the way back to the
// start. The order of the corners sets the turning sense, with y pointing up, which the contour
// tests depend on.
Outline Square(double x, double y, double side, bool ccw) {
  Outline o;
  o.closed = true;
  o.start = {x, y};
  if (ccw) {
    o.segments = {{false, {}, {}, {x + side, y}},
                  {false, {}, {}, {x + side, y + side}},
                  {false, {}, {}, {x, y + side}}};
  } else {
    o.segments = {{false, {}, {}, {x, y + side}},
                  {false, {}, {}, {x + side, y + side}},
                  {false, {}, {}, {x + side, y}}};
  }
  return o;
}

// A closed outline with a curve, and an open second sub-path.
std::vector<Outline> CurvedShape() {
  // This outline mixes straight and curved segments, and the second one stays open, so a record
  // built from both has nodes of either size and more than one sub-path.
  Outline a;
  a.closed = true;
  a.start = {1000, 1000};
  a.segments = {{false, {}, {}, {3000, 1000}},
                {true, {3500, 1500}, {3500, 2500}, {3000, 3000}},
                {false, {}, {}, {1000, 3000}}};
  Outline b;
  b.start = {1500, 1500};
  b.segments = {{true, {1600, 1700}, {1800, 1900}, {2000, 2000}}};
  return {a, b};
}

// The bytes are copied out so that they can still be compared after the block is changed or freed.
Bytes Copy(const HandleHeap& heap, ObjectHandle h) {
  const auto b = heap.Bytes(h);
  return {b.begin(), b.end()};
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DesignFileTest : public ::testing::Test {
 protected:
  // Writes shapes (type 1) and a header over their box; returns the records.
  std::vector<Bytes> WriteDesign(const fs::path& path, const std::vector<std::vector<Outline>>& shapes) {
    HandleHeap heap;
    PlotFileWriter w;
    EXPECT_EQ(w.Create(path.string()), kDesignOk);
    std::vector<Bytes> written;
    for (const auto& outlines : shapes) {
      const ObjectHandle h = BuildRecord(heap, outlines, kFileShapeType, OF_LIBRARY_BIT, 0);
      EXPECT_NE(h, 0);
      EXPECT_EQ(w.Append(heap, h), kDesignOk);
      written.push_back(Copy(heap, h));
    }
    // The header has to be appended after the shapes, because the writer accepts nothing behind
    // it. Its shape count must match the records written, or the reader would look for records
    // that are not there.
    const ObjectHandle header = heap.Alloc(hdr::kSize);
    DesignHeader dh;
    dh.PrepareForPlotFile(static_cast<uint16_t>(shapes.size()), 1000, 1000, 3500, 3000);
    std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(header));
    EXPECT_EQ(w.Append(heap, header), kDesignOk);
    EXPECT_EQ(w.Finish(), kDesignOk);
    // The reader delivers the header first although it was written last, so the returned list is
    // put in reading order and can be compared index by index.
    written.insert(written.begin(), Copy(heap, header));
    return written;
  }

  Bytes ValidFile() {
    const fs::path p = dir_ / "valid.plt";
    WriteDesign(p, {CurvedShape(), {Square(0, 0, 500, true)}});
    return ReadFile(p);
  }

  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
};

TEST_F(DesignFileTest, RoundTripDeliversHeaderFirstThenShapesUnchanged) {
  const fs::path p = dir_ / "sign.plt";
  const std::vector<Bytes> written =
      WriteDesign(p, {CurvedShape(), {Square(0, 0, 500, true)}, {Square(10, 10, 20, false)}});

  HandleHeap heap;
  std::vector<Bytes> read;
  const int result = EnumerateDesignFile(heap, p.string(), [&](ObjectHandle h) {
    read.push_back(Copy(heap, h));
    // Shape blocks pass to the callback, which must free them. The header, delivered first, stays
    // with the reader. Freeing it here as well would free it twice, and keeping the shapes would
    // spoil the live count below.
    if (read.size() > 1) heap.Free(h);
    return true;
  });
  ASSERT_EQ(result, kDesignOk);
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], written[i]) << "record " << i;
  EXPECT_EQ(read[0][0], 0);         // header first
  EXPECT_EQ(heap.LiveCount(), 0u);  // the reader freed its header block
}

TEST_F(DesignFileTest, NeverLooksLikeAJobFile) {
  // A job file starts with the word 0 and a version below 3.
  const Bytes b = ValidFile();
  ASSERT_GE(b.size(), 2u);
  EXPECT_NE(b[0] | (b[1] << 8), 0);
  EXPECT_TRUE(LooksLikeDesignFile(b));
}

TEST_F(DesignFileTest, StoppingCallbackIsNotSuccess) {
  const Bytes b = ValidFile();
  HandleHeap heap;
  int calls = 0;
  // The first call, for the header, returns true and the second, for the first shape, returns
  // false. The file holds another shape, which must not be delivered after that.
  EXPECT_EQ(EnumerateDesignBytes(heap, b, [&](ObjectHandle) { return ++calls < 2; }), kDesignStopped);
  EXPECT_EQ(calls, 2);
}

TEST_F(DesignFileTest, MissingFileCannotBeOpened) {
  HandleHeap heap;
  EXPECT_EQ(EnumerateDesignFile(heap, (dir_ / "nope.plt").string(), [](ObjectHandle) { return true; }),
            kDesignCannotOpen);
}

TEST_F(DesignFileTest, DamagedFilesAreRefusedBeforeAnyRecordIsDelivered) {
  const Bytes good = ValidFile();
  // In the file the header sits directly behind the preamble, so the first shape starts after
  // both. The damage below is placed relative to this offset.
  constexpr size_t kFirstShape = kDesignPreambleSize + hdr::kSize;
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    int expected;
  };
  // Each case spoils one thing in a valid file, so the code returned points to the check that
  // caught it. The node count is tried one too high and one too low, because the nodes must fill
  // the used size exactly. Eight bytes of 0xFF make a double that is NaN. A huge shape count must
  // end as a truncated file like a count that is one too high.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, kDesignBadMagic},
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, kDesignBadMagic},
      {"future version", [](Bytes& b) { b[4] = 9; }, kDesignBadVersion},
      {"cut inside the header", [](Bytes& b) { b.resize(100); }, kDesignTruncated},
      {"cut inside the last record", [](Bytes& b) { b.resize(b.size() - 3); }, kDesignTruncated},
      {"header of a shape's type", [](Bytes& b) { b[kDesignPreambleSize] = 1; }, kDesignUnknownType},
      {"unknown record type", [](Bytes& b) { b[kFirstShape] = 7; }, kDesignUnknownType},
      {"used size beyond its nodes", [](Bytes& b) { b[kFirstShape + rec::kUsedSize] += 5; },
       kDesignBadRecord},
      {"used size below a header",
       [](Bytes& b) {
         b[kFirstShape + rec::kUsedSize] = 10;
         b[kFirstShape + rec::kUsedSize + 1] = 0;
       },
       kDesignBadRecord},
      {"node count beyond the record", [](Bytes& b) { b[kFirstShape + rec::kNodeCount] += 1; },
       kDesignBadRecord},
      {"node count short of the record", [](Bytes& b) { b[kFirstShape + rec::kNodeCount] -= 1; },
       kDesignBadRecord},
      {"scale not a number", [](Bytes& b) { std::memset(&b[kFirstShape + rec::kXScale], 0xFF, 8); },
       kDesignBadRecord},
      {"more shapes announced than present", [](Bytes& b) { b[12] += 1; }, kDesignTruncated},
      {"absurd shape count", [](Bytes& b) { b[12] = b[13] = b[14] = b[15] = 0xFF; }, kDesignTruncated},
      {"trailing bytes", [](Bytes& b) { b.push_back(0); }, kDesignTrailingBytes},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    HandleHeap heap;
    int calls = 0;
    // The callback returns true whenever it is called, so it can't be the reason for a failure. A
    // call count of 0 then proves that the whole file was checked before the first delivery, even
    // where the damage lies in the last record or behind it.
    EXPECT_EQ(EnumerateDesignBytes(heap, b, [&](ObjectHandle) { return ++calls > 0; }), c.expected) << c.what;
    EXPECT_EQ(calls, 0) << c.what;
    // The callback received nothing it could free, so blocks still alive here would be ones the
    // reader had left behind.
    EXPECT_EQ(heap.LiveCount(), 0u) << c.what;
  }
}

TEST_F(DesignFileTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
  const Bytes good = ValidFile();
  // The lengths run from 0 to one byte less than the full file. A cut that falls exactly between
  // two records has to fail too, since the announced shape count is then not met.
  for (size_t n = 0; n < good.size(); ++n) {
    // An exact-size copy, so that a read past the end trips the sanitizer.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    HandleHeap heap;
    EXPECT_NE(EnumerateDesignBytes(heap, cut, [](ObjectHandle) { return true; }), kDesignOk) << n;
  }
}

TEST_F(DesignFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path p = dir_ / "keep.plt";
  WriteDesign(p, {{Square(0, 0, 500, true)}});
  const Bytes before = ReadFile(p);
  {
    // The writer goes out of scope without Finish(), which is how a write is abandoned. The checks
    // come after the block because its destructor has to run first.
    HandleHeap heap;
    PlotFileWriter w;
    ASSERT_EQ(w.Create(p.string()), kDesignOk);
    const ObjectHandle h = BuildRecord(heap, {Square(0, 0, 100, true)}, kFileShapeType, 0, 0);
    ASSERT_EQ(w.Append(heap, h), kDesignOk);
  }
  EXPECT_EQ(ReadFile(p), before);
  // One entry means keep.plt alone: a leftover temporary file in the same directory would make it
  // two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DesignFileTest, WriterRefusesWhatItCouldNotReadBack) {
  HandleHeap heap;
  const ObjectHandle shape = BuildRecord(heap, {Square(0, 0, 100, true)}, kFileShapeType, 0, 0);
  const ObjectHandle header = heap.Alloc(hdr::kSize);
  const ObjectHandle path = BuildRecord(heap, {Square(0, 0, 100, true)}, PT_CLEAN_LINE, 0, 0);

  PlotFileWriter notOpen;
  EXPECT_EQ(notOpen.Append(heap, shape), kDesignNotOpen);

  const fs::path p = dir_ / "x.plt";
  // A refused record does not spoil the writer. After the path is turned down the header is still
  // accepted, and after the late shape is turned down Finish() still succeeds.
  PlotFileWriter w;
  ASSERT_EQ(w.Create(p.string()), kDesignOk);
  EXPECT_EQ(w.Append(heap, path), kDesignBadArgument);  // only shapes and the header
  EXPECT_EQ(w.Append(heap, header), kDesignOk);
  EXPECT_EQ(w.Append(heap, shape), kDesignBadArgument);  // nothing after the header
  EXPECT_EQ(w.Finish(), kDesignOk);

  // A file without a header could not be read, so Finish() must fail and leave nothing under the
  // target name, even though the shape itself was accepted.
  PlotFileWriter noHeader;
  const fs::path q = dir_ / "y.plt";
  ASSERT_EQ(noHeader.Create(q.string()), kDesignOk);
  ASSERT_EQ(noHeader.Append(heap, shape), kDesignOk);
  EXPECT_NE(noHeader.Finish(), kDesignOk);
  EXPECT_FALSE(fs::exists(q));

  PlotFileWriter badDir;
  EXPECT_EQ(badDir.Create((dir_ / "missing" / "z.plt").string()), kDesignCannotOpen);
  EXPECT_EQ(badDir.FailureText(), (dir_ / "missing" / "z.plt").string() + ": No such file or directory");
}

// A plot file is replaced as every file the program rewrites: through a
// link, and never over a pipe or a device.
TEST_F(DesignFileTest, WriterGoesThroughALinkButNotIntoAPipeOrADevice) {
  const fs::path real = dir_ / "real.plt", link = dir_ / "link.plt";
  WriteDesign(real, {{Square(0, 0, 500, true)}});
  fs::create_symlink(real, link);
  // Two squares replace the one written before. The link must remain a link and the new content
  // must appear in the file it names, so replacing the link itself by a regular file would fail
  // here.
  WriteDesign(link, {{Square(0, 0, 100, true)}, {Square(200, 0, 100, true)}});
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  HandleHeap heap;
  size_t shapes = 0;
  EXPECT_EQ(EnumerateDesignFile(heap, real.string(), [&](ObjectHandle) { return ++shapes, true; }),
            kDesignOk);
  EXPECT_EQ(shapes, 3u) << "two shapes and the header, in the file the link names";

  const fs::path fifo = dir_ / "pipe.plt", device = dir_ / "device.plt";
  // A plain open of a FIFO for writing waits for a reader, and there is none here. Create() has to
  // refuse it by its kind instead of hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A device of our own where the system lets us make one: a fault then costs no real one.
  const fs::path node = dir_ / "node";
  // Making a device node usually needs privileges. If it fails, the link leads to /dev/null
  // instead, and in both cases the writer has to judge the target of the link, not the link.
  const bool own = ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_symlink(own ? node : fs::path("/dev/null"), device);
  for (const auto& [path, reason] : {std::pair{fifo, "it is a named pipe (FIFO), not a file"},
                                     std::pair{device, "it is a device, not a file"}}) {
    SCOPED_TRACE(path);
    PlotFileWriter w;
    EXPECT_EQ(w.Create(path.string()), kDesignCannotOpen);
    EXPECT_EQ(w.FailureText(), path.string() + ": " + reason);
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(device)));
  // The entries are real.plt, link.plt, pipe.plt and device.plt, plus node if it could be made.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), own ? 5 : 4)
      << "nothing temporary";
}

// --- node append and insert ----------------------------------------------

class NodeEditTest : public ::testing::Test {
 protected:
  // The record starts with two nodes, the start point and the end of one line. The counts expected
  // in the tests below build on that.
  void SetUp() override {
    Outline line;
    line.start = {0, 0};
    line.segments = {{false, {}, {}, {100, 0}}};
    h_ = BuildRecord(heap_, {line}, PT_CLEAN_LINE, 0, 0);
    ASSERT_NE(h_, 0);
  }
  // The sizes are held twice, in the record's own fields and by the heap, and an edit has to keep
  // them in step. A failed ASSERT leaves just this helper, and the calling test carries on.
  void ExpectConsistent() {
    const auto b = heap_.Bytes(h_);
    ASSERT_TRUE(IsWellFormedRecord(b));
    RecordRef r(heap_.Data(h_));
    EXPECT_EQ(r.AllocSize(), heap_.Size(h_));
    EXPECT_LE(r.UsedSize(), r.AllocSize());
    EXPECT_EQ(ReadNodes(b).size(), r.NodeCount());
  }
  HandleHeap heap_;
  ObjectHandle h_ = 0;
};

TEST_F(NodeEditTest, AppendedNodesKeepCountUsedAndAllocatedSizeConsistent) {
  const Bytes plain = EncodeNode({0, 0, 200, 50});
  ASSERT_EQ(AppendNodeBytes(heap_, h_, plain), h_);
  ExpectConsistent();
  Node curve;
  curve.flags = NF_CURVE;
  curve.x = 300;
  curve.y = 60;
  curve.c1x = 210;
  curve.c1y = 70;
  curve.c2x = 290;
  curve.c2y = 80;
  ASSERT_EQ(AppendNodeBytes(heap_, h_, EncodeNode(curve)), h_);
  ExpectConsistent();
  // The record is looked up again after both appends, so that the view is of the block as it is
  // now. Two original nodes, one plain and one curve make four, of which three have the plain
  // size.
  RecordRef r(heap_.Data(h_));
  EXPECT_EQ(r.NodeCount(), 4);
  EXPECT_EQ(r.UsedSize(), rec::kHeaderSize + 3 * kNodeSize + kCurveNodeSize);
  const std::vector<Node> nodes = ReadNodes(heap_.Bytes(h_));
  EXPECT_TRUE(nodes[3].IsCurve());
  EXPECT_EQ(nodes[3].c2y, 80);
  EXPECT_EQ(nodes[2].x, 200);
}

TEST_F(NodeEditTest, InsertInFrontPutsTheNodeFirst) {
  const uint8_t oldFirstFlags = heap_.Data(h_)[rec::kHeaderSize];
  // The position is a byte offset into the record, not a node index, and the end of the record
  // header is where the first node begins.
  ASSERT_EQ(InsertNodeBytes(heap_, h_, rec::kHeaderSize, EncodeNode({0, 0, -40, -30})), h_);
  ExpectConsistent();
  const std::vector<Node> nodes = ReadNodes(heap_.Bytes(h_));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].x, -40);
  // The node that used to be first moves back by one and keeps its flags.
  EXPECT_EQ(nodes[1].flags, oldFirstFlags);
  EXPECT_EQ(nodes[2].x, 100);
}

TEST_F(NodeEditTest, MalformedEditsChangeNothing) {
  const Bytes before = Copy(heap_, h_);
  Bytes curveFlagOnly = EncodeNode({0, 0, 1, 1});
  curveFlagOnly[0] = NF_CURVE;  // claims 13 bytes, has 5
  // Four refusals, each answered with 0: fewer bytes than a plain node takes, a curve flag without
  // the curve's bytes, an offset inside a node, and a handle that names no block.
  EXPECT_EQ(AppendNodeBytes(heap_, h_, Bytes(4, 0)), 0);
  EXPECT_EQ(AppendNodeBytes(heap_, h_, curveFlagOnly), 0);
  EXPECT_EQ(InsertNodeBytes(heap_, h_, rec::kHeaderSize + 1, EncodeNode({})), 0);
  EXPECT_EQ(AppendNodeBytes(heap_, 999, EncodeNode({})), 0);
  EXPECT_EQ(Copy(heap_, h_), before);
}

TEST_F(NodeEditTest, RecordNeverPassesItsSixteenBitSize) {
  const Bytes node = EncodeNode({0, 0, 1, 1});
  // The loop ends when an append is refused, so it also relies on that refusal happening.
  int appended = 0;
  while (AppendNodeBytes(heap_, h_, node) == h_) ++appended;
  RecordRef r(heap_.Data(h_));
  EXPECT_LE(size_t{r.UsedSize()}, rec::kMaxSize);
  // One more plain node would pass the limit, which shows that the refusal came no earlier than
  // necessary. The failed append must not have counted its node.
  EXPECT_GT(size_t{r.UsedSize()} + kNodeSize, rec::kMaxSize);
  EXPECT_EQ(r.NodeCount(), 2 + appended);
  ExpectConsistent();
}

// --- contour code -----------------------------------------------------------

TEST(ContourCode, OpenClosedAndStableUnderMirroring) {
  struct Case {
    const char* what;
    bool closed;
    bool ccw;
    uint8_t carried;
    double xScale;
    uint8_t expected;
  };
  // An open path is reported as open whatever code it carries. For a closed one a carried code
  // wins, and without one the turning sense decides, with a negative x scale reversing it: a
  // counter-clockwise square counts as outer, and as inner once mirrored.
  const Case cases[] = {
      {"open path", false, true, 0, 1.0, CONTOUR_OPEN},
      {"open path carrying a closed code", false, true, CONTOUR_OUTER, 1.0, CONTOUR_OPEN},
      {"counter-clockwise, no code", true, true, 0, 1.0, CONTOUR_OUTER},
      {"clockwise, no code", true, false, 0, 1.0, CONTOUR_INNER},
      {"mirrored counter-clockwise, no code", true, true, 0, -1.0, CONTOUR_INNER},
      {"carried inner stays inner", true, true, CONTOUR_INNER, 1.0, CONTOUR_INNER},
      {"carried outer survives a mirror", true, true, CONTOUR_OUTER, -1.0, CONTOUR_OUTER},
      {"carried inner survives a mirror", true, false, CONTOUR_INNER, -1.0, CONTOUR_INNER},
  };
  for (const Case& c : cases) {
    HandleHeap heap;
    Outline o = Square(0, 0, 100, c.ccw);
    o.closed = c.closed;
    const ObjectHandle h = BuildRecord(heap, {o}, kFileShapeType, 0, 0);
    // The code is carried in the flags of the first node. It is overwritten here, so that the row
    // decides what is carried and not the builder.
    uint8_t* first = heap.Data(h) + rec::kHeaderSize;
    *first = static_cast<uint8_t>((*first & ~NF_CONTOUR_MASK) | c.carried);
    RecordRef(heap.Data(h)).SetXScale(c.xScale);
    EXPECT_EQ(ContourCode(heap, h), c.expected) << c.what;
  }
}

TEST(ContourCode, CurvesCountForTheTurningSense) {
  // A lens of two curves whose corner points alone have no area.
  HandleHeap heap;
  Outline lens;
  lens.closed = true;
  lens.start = {0, 0};
  // The corners are (0, 0), (100, 0) and (0, 0) again, which enclose nothing. The first curve sags
  // below the axis going right and the second arches above it coming back, so the lens turns
  // counter-clockwise.
  lens.segments = {{true, {30, -40}, {70, -40}, {100, 0}}, {true, {70, 40}, {30, 40}, {0, 0}}};
  const ObjectHandle h = BuildRecord(heap, {lens}, kFileShapeType, 0, 0);
  EXPECT_EQ(ContourCode(heap, h), CONTOUR_OUTER);
}

// --- point operation after moves -----------------------------------------------

TEST(AdjustMovedPoint, FittingPointsChangeNothing) {
  HandleHeap heap;
  const ObjectHandle h = BuildRecord(heap, {Square(0, 0, 1000, true)}, kFileShapeType, 0, 0);
  const Bytes before = Copy(heap, h);
  // Both values sit at the edge of the signed 16-bit range. 32767.4 still fits because it rounds
  // to 32767, and a point that fits must come back unrounded.
  double x = 32767.4, y = -32768.0;
  AdjustMovedPoint(heap, h, x, y);
  EXPECT_EQ(x, 32767.4);
  EXPECT_EQ(y, -32768.0);
  EXPECT_EQ(Copy(heap, h), before);
}

TEST(AdjustMovedPoint, FarPointMakesTheRecordCoarserKeepingWorldPositions) {
  HandleHeap heap;
  const ObjectHandle h = BuildRecord(heap, {Square(0, 0, 20000, true)}, kFileShapeType, 0, 0);
  RecordRef r(heap.Data(h));
  const std::vector<Node> before = ReadNodes(heap.Bytes(h));
  const double sx = r.XScale();
  double x = 100000, y = 10;
  AdjustMovedPoint(heap, h, x, y);
  // Halving 100000 gives 50000, which is still too large, while a quarter of it, 25000, fits:
  // hence the factor 4. The y scale grows along with x, although y = 10 would have fitted.
  EXPECT_EQ(r.XScale(), sx * 4);
  EXPECT_EQ(r.YScale(), sx * 4);
  EXPECT_LE(x, 32767);
  EXPECT_NEAR(x * r.XScale(), 100000, 1e-9);
  const std::vector<Node> after = ReadNodes(heap.Bytes(h));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Node coordinates are whole numbers, so each may be off by up to half a step of the new,
    // coarser scale once it is turned back into world units.
    EXPECT_NEAR(after[i].x * r.XScale(), before[i].x * sx, r.XScale() / 2) << i;
    EXPECT_NEAR(after[i].y * r.YScale(), before[i].y * sx, r.YScale() / 2) << i;
  }
  EXPECT_TRUE(IsWellFormedRecord(heap.Bytes(h)));
}

TEST(AdjustMovedPoint, NonFinitePointsComeBackUsable) {
  HandleHeap heap;
  const ObjectHandle h = BuildRecord(heap, {Square(0, 0, 100, true)}, kFileShapeType, 0, 0);
  // NaN fails every ordered comparison, so a range test alone may not catch it. The test asks for
  // finite results and leaves open which values they are.
  double x = std::numeric_limits<double>::quiet_NaN(), y = std::numeric_limits<double>::infinity();
  AdjustMovedPoint(heap, h, x, y);
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_TRUE(std::isfinite(y));
}

}  // namespace
}  // namespace orv
