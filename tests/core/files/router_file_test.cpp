#include "files/router_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/guarded_io.h"
#include "files/router_file_decode.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// A writer on a fresh file; Bytes() reads back what reached the disk.
class RouterFileTest : public ::testing::Test {
 protected:
  RouterFileTest()
      : path_(dir_ / "job.zeb"), file_(File::Open(path_, FileMode::kCreate)), writer_(services_, file_) {}

  Bytes Written() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The records of one block as the writer would emit them, flushed alone.
  template <class Emit>
  Bytes RecordBytes(Emit emit) {
    writer_.BeginBlock(BLK_BODY, 0);
    emit(writer_);
    writer_.FlushBlock(false);
    Bytes all = Written();
    return Bytes(all.begin() + static_cast<long>(kBlockHeaderSize), all.end());
  }

  testing::TempDir dir_;
  std::string path_;
  testing::RecordingServices services_;
  File file_;
  RouterFileWriter writer_;
};

TEST_F(RouterFileTest, RecordsAreEncodedBigEndianWithTheirOpcodes) {
  struct Case {
    const char* name;
    void (*emit)(RouterFileWriter&);
    Bytes bytes;
  };
  const Case cases[] = {
      {"move 1in,-0.5in",
       [](RouterFileWriter& w) { w.Move(100000, -50000); },
       {0x43, 0x00, 0x01, 0x86, 0xA0, 0xFF, 0xFF, 0x3C, 0xB0}},
      {"cut -1,-1",
       [](RouterFileWriter& w) { w.Cut(-1, -1); },
       {0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"cutby", [](RouterFileWriter& w) { w.CutBy(258, -2); }, {0x45, 0x01, 0x02, 0xFF, 0xFE}},
      {"setup", [](RouterFileWriter& w) { w.Setup(kSetupValue); }, {0x49, 0x00, 0x00, 0x61, 0xA8}},
      {"depth", [](RouterFileWriter& w) { w.Depth(8333); }, {0x4A, 0x00, 0x00, 0x20, 0x8D}},
      {"dwell", [](RouterFileWriter& w) { w.Dwell(500); }, {0x4B, 0x01, 0xF4}},
      {"one-byte operands",
       [](RouterFileWriter& w) {
         w.Control(4);
         w.Mode(1);
         w.Feed(50);
         w.Plunge(25);
       },
       {0x40, 4, 0x41, 1, 0x42, 50, 0x48, 25}},
      {"no operands",
       [](RouterFileWriter& w) {
         w.End();
         w.Drill();
       },
       {0x46, 0x50}},
      {"text", [](RouterFileWriter& w) { w.Text("Go"); }, {0x47, 2, 'G', 'o'}},
  };
  for (const Case& c : cases) {
    file_ = File::Open(path_, FileMode::kCreate);
    EXPECT_EQ(RecordBytes(c.emit), c.bytes) << c.name;
  }
}

TEST_F(RouterFileTest, ALongTextIsCutToItsFirst32Characters) {
  const std::string text(33, 'A');
  const Bytes r = RecordBytes([&](RouterFileWriter& w) { w.Text(text + "B"); });
  ASSERT_EQ(r.size(), 34u);
  EXPECT_EQ(r[0], 0x47);
  EXPECT_EQ(r[1], 0x20);
  EXPECT_EQ(std::string(r.begin() + 2, r.end()), std::string(32, 'A'));
}

TEST_F(RouterFileTest, AFullBlockIsWrittenWholeAndTheNextRecordOpensAContinuation) {
  writer_.BeginBlock(BLK_START, 0);
  for (int i = 0; i < 1020; ++i) writer_.Control(0);  // exactly 2040 bytes
  EXPECT_EQ(writer_.BlockLength(), 2040u);
  writer_.Drill();  // one byte, and still no room
  EXPECT_EQ(writer_.BlockType(), 65);
  writer_.FlushBlock(false);

  const Bytes b = Written();
  ASSERT_EQ(b.size(), 6 + 2040 + 6 + 1u);
  EXPECT_EQ(LoadU16(&b[0]), 64);
  EXPECT_EQ(LoadU16(&b[4]), 2040);
  EXPECT_EQ(LoadU16(&b[2046]), 65);
  EXPECT_EQ(LoadU16(&b[2048]), 0);
  EXPECT_EQ(LoadU16(&b[2050]), 1);
  EXPECT_EQ(b[2052], REC_DRILL);
}

TEST_F(RouterFileTest, ContinuationsKeepTheParameterAndTheBlockKind) {
  for (auto [type, continued] : {std::pair{64, 65}, {0, 1}, {32, 33}, {16, 17}, {128, 129}, {65, 65}}) {
    EXPECT_EQ(ContinuationOf(static_cast<uint16_t>(type)), continued) << type;
  }
  // A record that does not fit the 5 bytes left: the 2035 bytes go out as
  // they are, the move opens the continuation.
  writer_.BeginBlock(BLK_PANEL, 3);
  for (int i = 0; i < 407; ++i) writer_.CutBy(1, 1);  // 2035 bytes
  writer_.Move(1, 2);
  writer_.FlushBlock(false);
  const Bytes b = Written();
  ASSERT_EQ(b.size(), 6 + 2035 + 6 + 9u);
  EXPECT_EQ(LoadU16(&b[4]), 2035);
  EXPECT_EQ(LoadU16(&b[2041]), 17);
  EXPECT_EQ(LoadU16(&b[2043]), 3);
  EXPECT_EQ(LoadU16(&b[2045]), 9);
  EXPECT_EQ(b[2047], REC_MOVE);
}

TEST_F(RouterFileTest, AnEmptyBlockIsWrittenOnlyWhenForced) {
  writer_.BeginBlock(BLK_REPEAT_LIST, 1);
  writer_.FlushBlock(false);
  EXPECT_TRUE(Written().empty());
  writer_.FlushBlock(true);
  EXPECT_EQ(Written(), (Bytes{34, 0, 1, 0, 0, 0}));
}

TEST_F(RouterFileTest, BeginBlockDropsRecordsThatWereNotFlushed) {
  writer_.BeginBlock(BLK_BODY, 0);
  writer_.Drill();
  writer_.BeginBlock(BLK_LAST, 0);
  writer_.End();
  writer_.FlushBlock(false);
  EXPECT_EQ(Written(), (Bytes{2, 0, 0, 0, 1, 0, REC_END}));
}

TEST_F(RouterFileTest, AShortWriteRetriedByTheUserLeavesOneWholeBlock) {
  services_.answers = {Answer::kYes};
  InjectedFileFaults().shortWrites = 1;
  writer_.BeginBlock(BLK_BODY, 0);
  writer_.Move(1, 1);
  writer_.FlushBlock(false);
  EXPECT_EQ(services_.Numbers(), (std::vector<int>{kWriteErrorMessage}));
  EXPECT_EQ(Written().size(), 6 + 9u);

  services_.answers = {Answer::kNo};
  InjectedFileFaults().shortWrites = 1;
  EXPECT_THROW(writer_.FlushBlock(false), FileAbandoned);
}

TEST(RouterFileHeader, CarriesNameRoutersFlagsAndSize) {
  RouterFileHeader h;
  h.jobName = "SIGN.RJF";
  h.routers = RouterListOf({3, 1, 3});
  h.flags = kRouterHeaderAutoSpool;
  const auto b = h.Encode();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "SIGN.RJF");
  EXPECT_EQ(LoadI16(&b[512]), 3);
  EXPECT_EQ(LoadI16(&b[514]), 1);
  EXPECT_EQ(LoadI16(&b[516]), -1);
  EXPECT_EQ(LoadU16(&b[544]), 8);
  EXPECT_EQ(LoadU16(&b[546]), 550);
  EXPECT_EQ(LoadU16(&b[548]), 0);

  RouterFileHeader one;
  one.routers = RouterListOf({5});
  const auto c = one.Encode();
  EXPECT_EQ(c[0], 0);  // never saved: an empty name
  EXPECT_EQ(LoadI16(&c[512]), 5);
  EXPECT_EQ(LoadI16(&c[514]), -1);

  RouterFileHeader longName;
  longName.jobName = std::string(600, 'x');
  EXPECT_EQ(longName.Encode()[511], 0);  // the name always keeps its NUL
}

TEST(SnapToStep, RoundsToTheNearestStepHalvesAwayFromZero) {
  struct Case {
    double value, step;
    int32_t snapped;
  };
  const Case cases[] = {
      {149, 0.001, 100}, {150, 0.001, 200},    {-150, 0.001, -200},   {-149, 0.001, -100},
      {0, 0.001, 0},     {12345, 0.01, 12000}, {99999.9, 0.0, 99999},  // no step: whole router units
      {-7.9, 0.0, -7},
  };
  for (const Case& c : cases) EXPECT_EQ(SnapToStep(c.value, c.step), c.snapped) << c.value << " " << c.step;
}

// The decoder reads back exactly what the writer wrote.
TEST_F(RouterFileTest, AWrittenJobDecodesRecordForRecord) {
  RouterFileHeader h;
  h.jobName = "A\"B.RJF";
  h.routers = {0};
  writer_.WriteHeader(h);
  writer_.BeginBlock(BLK_START, 0);
  writer_.Control(0);
  writer_.Text("Job Start. Load Material");
  writer_.FlushBlock(false);
  writer_.BeginBlock(BLK_BODY, 0);
  writer_.Move(100000, -50000);
  writer_.CutBy(100, -20);
  writer_.Dwell(500);
  writer_.Drill();
  writer_.FlushBlock(false);
  writer_.BeginBlock(BLK_LAST, 0);
  writer_.End();
  writer_.FlushBlock(false);

  const Bytes b = Written();
  const DecodedRouterFile d = DecodeRouterFile(b);
  ASSERT_TRUE(d.ok) << d.error << " at " << d.errorOffset;
  EXPECT_EQ(FormatHeader(d), "header name=\"A\\\"B.RJF\" routers=0 flags=0x0000 size=550");
  ASSERT_EQ(d.blocks.size(), 3u);
  EXPECT_EQ(FormatBlock(d.blocks[0]), "block 64 0 len=28");
  std::vector<std::string> body;
  for (const DecodedRecord& r : d.blocks[1].records) body.push_back(FormatRecord(r));
  EXPECT_EQ(body, (std::vector<std::string>{"move 100000 -50000", "cutby 100 -20", "dwell 500", "drill"}));
  EXPECT_EQ(d.blocks[1].records[1].offset, 550 + 6 + 28 + 6 + 9u);
}

TEST(DecodeRouterFile, StopsWhereTheFileStopsMakingSense) {
  RouterFileHeader h;
  h.routers = {0};
  const auto header = h.Encode();
  auto file = [&](Bytes tail) {
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const Bytes last = {2, 0, 0, 0, 1, 0, REC_END};
  auto with = [&](Bytes blocks) {
    blocks.insert(blocks.end(), last.begin(), last.end());
    return file(blocks);
  };
  Bytes badSize = file(last);
  badSize[546] = 0;
  struct Case {
    const char* name;
    Bytes bytes;
    size_t offset;
    size_t blocksRead;
  };
  const Case cases[] = {
      {"short header", Bytes(100, 0), 100, 0},
      {"header size", badSize, 546, 0},
      {"unknown block type", with({7, 0, 0, 0, 0, 0}), 550, 0},
      {"block too long", with({0, 0, 0, 0, 0xF9, 0x07}), 554, 0},
      {"unknown opcode", with({0, 0, 0, 0, 3, 0, REC_DRILL, 0x51, 0}), 557, 1},
      {"record past block end", with({0, 0, 0, 0, 3, 0, REC_DRILL, REC_DWELL, 1}), 557, 1},
      {"text too long", with({0, 0, 0, 0, 2, 0, REC_TEXT, 33}), 557, 1},
      {"truncated block", file({0, 0, 0, 0, 9, 0, REC_DRILL}), 557, 1},
      {"truncated block header", file({0, 0, 0}), 550, 0},
      {"no last block", file({0, 0, 0, 0, 1, 0, REC_DRILL}), 557, 1},
      {"closing block with records", with({18, 0, 1, 0, 1, 0, REC_DRILL}), 554, 0},
      {"data after the last block", file({2, 0, 0, 0, 1, 0, REC_END, 0}), 557, 1},
  };
  for (const Case& c : cases) {
    const DecodedRouterFile d = DecodeRouterFile(c.bytes);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.errorOffset, c.offset) << c.name << ": " << d.error;
    EXPECT_EQ(d.blocks.size(), c.blocksRead) << c.name;
  }
  EXPECT_TRUE(DecodeRouterFile(file(last)).ok);
}

}  // namespace
}  // namespace orv
