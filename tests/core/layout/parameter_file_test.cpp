/*
 * Checks the routing parameters of a job in their two stored forms: the fixed binary record, byte
 * by byte, and the text file with the extension PRM that lies beside the job file. The fixture
 * builds a session from configuration files in a temporary directory; its tests write a parameter
 * file, read it into the session's document and compare the fields and bands. Reading takes the
 * settings as defaults, applies the file's keys over them and then settles the router and the
 * panels. The last tests write the file back and check its key order, its treatment of special
 * text and its survival of a failed write.
 */
#include "layout/parameter_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/session.h"
#include "app/startup.h"
#include "base/bytes.h"
#include "base/guarded_io.h"
#include "settings/routing_params.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Nearly every field gets a value of its own, so that two swapped fields or a shifted offset show
// up. The offsets are a stored format: moving one would make existing records unreadable.
TEST(RoutingParamsRecord, FieldsLieAtTheirOffsets) {
  RoutingParams p;
  p.xmin = 1.5, p.ymin = 2.5, p.xmax = 3.5, p.ymax = 4.5;
  p.height = 2, p.width = 3, p.scaledHeight = 4, p.scaledWidth = 6, p.scaledLength = 12;
  p.widthPercent = 200;
  p.bedHeight = 96, p.bedLength = 48;
  p.verticalPanels = 3, p.horizontalPanels = 4, p.routerSelectIndex = 5;
  p.panelSelection = "All";
  p.hscale = 1.25, p.wscale = 2, p.xpos = 0.5, p.ypos = 0.75, p.xgap = 0.1, p.ygap = 0.2;
  p.overlap = 0.3, p.border = 0.4;
  p.speed = 77, p.xrep = 6, p.yrep = 7;
  p.parkX = 8.5, p.parkY = 9.5;
  p.layoutFlags = 0x1234, p.outputOptions = 0x000A;
  p.routerId = 51, p.routerKind = 5, p.routerIndex = -1;
  p.headerMessage = "Load";
  // A negative start and an end above 65535 show that band positions are stored as signed 32-bit
  // numbers.
  p.rowBands[0] = {6, -1, 70000};
  p.rowBands[89] = {5, 1, 2};
  p.columnBands[89] = {1, 3, 0x7FFFFFFF};

  const auto b = EncodeRoutingParams(p);
  ASSERT_EQ(b.size(), 2189u);
  const uint8_t* d = b.data();
  struct Double {
    size_t at;
    double value;
  };
  // The first entry names its type so that the list's element type can be deduced; the plain
  // braces after it follow.
  for (auto [at, value] :
       {Double{0, 1.5}, {8, 2.5},   {16, 3.5},  {24, 4.5},  {32, 2},     {40, 3},    {48, 4},
        {56, 6},        {64, 12},   {74, 96},   {82, 48},   {206, 1.25}, {214, 2},   {222, 0.5},
        {230, 0.75},    {238, 0.1}, {246, 0.2}, {254, 0.3}, {262, 0.4},  {282, 8.5}, {290, 9.5}}) {
    // Some doubles lie at offsets such as 74 that are not multiples of 8, so the values are
    // fetched from the bytes instead of through a struct.
    EXPECT_EQ(LoadF64(d + at), value) << "offset " << at;
  }
  struct Word {
    size_t at;
    int value;
  };
  for (auto [at, value] : {Word{72, 200},
                           {90, 3},
                           {92, 4},
                           {94, 5},
                           {274, 77},
                           {276, 6},
                           {278, 7},
                           {298, 0x1234},
                           {300, 0x000A},
                           {302, 51},
                           {304, 5},
                           {306, -1}}) {
    EXPECT_EQ(LoadI16(d + at), value) << "offset " << at;
  }
  // Building the string from a plain pointer stops at the first zero byte, so this also checks
  // that the text is terminated in the record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 126)), "All");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 308)), "Load");
  // A band takes 10 bytes: two for the flags, low byte first, then four each for start and end.
  // Ninety rows from 389 end at 1289, where the columns begin, and ninety columns end at 2189, the
  // size of the record. Band 89 lies 89 x 10 = 890 bytes into its table.
  EXPECT_EQ(d[389], 6);
  EXPECT_EQ(d[390], 0);
  EXPECT_EQ(LoadI32(d + 391), -1);
  EXPECT_EQ(LoadI32(d + 395), 70000);
  EXPECT_EQ(d[389 + 890], 5);
  EXPECT_EQ(LoadI32(d + 389 + 896), 2);
  EXPECT_EQ(d[1289 + 890], 1);
  EXPECT_EQ(LoadI32(d + 1289 + 896), 0x7FFFFFFF);  // the last bytes of the record
}

// The directory and the name stay as they are, and the new extension is in capitals whatever the
// case of the old one.
TEST(RoutingParamsPath, ReplacesTheExtension) {
  EXPECT_EQ(ParameterFilePath("/jobs/SIGN.RJF"), "/jobs/SIGN.PRM");
  EXPECT_EQ(ParameterFilePath("/jobs/sign.plt"), "/jobs/sign.PRM");
}

// A session with two routers (the first current) and a 10 x 5 inch design
// at (1, 1); the parameter file lies beside "job.RJF".
class RoutingParamsTest : public ::testing::Test {
 protected:
  // The configuration files must exist before the settings are loaded from them. The design is set
  // last, directly in the document, as no job file is opened.
  void SetUp() override {
    fs::create_directories(dir_ / "config");
    // The tests rely on the fourth number of an entry as the bed height and the fifth as the
    // identifier: 96 and 51 for the first router, 2 and 66 for the second.
    std::ofstream(dir_ / "config" / "zeb.ini")
        << "[plotters]\nRX3-1=1,0.001,48.0,96.0,51,5,600.0,200.0\nSmall=1,0.001,20.0,2.0,66,5\n";
    std::ofstream(dir_ / "config" / "Orvane.ini") << "[Orvane]\nxgap=0.25\nBorder=0.5\nstart=1\nend=6\n"
                                                  << "doborder=2\ninplacereps=1\n";
    session_ = std::make_unique<Session>(services_, ConfigPathsFor((dir_ / "config").string()));
    ASSERT_TRUE(LoadSettingsAtStart(*session_));
    SetDesign(1, 1, 11, 6);
  }

  // Sets the size along with the corners, because the extents store both.
  void SetDesign(double x0, double y0, double x1, double y1) {
    DesignExtents& e = session_->doc.extents;
    e.xmin = x0, e.ymin = y0, e.xmax = x1, e.ymax = y1;
    e.width = x1 - x0, e.height = y1 - y0;
  }

  // Replaces the whole file, so a second call in a test leaves nothing of the first. Binary mode
  // keeps the line ends as given.
  void WriteParams(const std::string& body) {
    std::ofstream(ParamPath(), std::ios::binary) << "[Orvane]\n" << body;
  }
  std::string ParamPath() const { return (dir_ / "job.PRM").string(); }
  std::string ReadParams() const {
    std::ifstream in(ParamPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // With useFile false the parameter file is passed over, even if it exists, and the job gets the
  // settings alone.
  void Read(bool useFile = true) {
    ReadRoutingParams(session_->doc, *session_, session_->services, job_, useFile);
  }
  RoutingParams& P() { return session_->doc.routing; }

  // The order of these members matters: dir_ is made from tmp_ and job_ from dir_, and session_
  // comes last so that it is destroyed before the services it was given.
  orv::testing::TempDir tmp_;
  fs::path dir_{tmp_.Path()};
  std::string job_ = (dir_ / "job.RJF").string();
  orv::testing::RecordingServices services_;
  std::unique_ptr<Session> session_;
};

TEST_F(RoutingParamsTest, WithoutAFileTheJobStartsFromTheSettings) {
  // Leftovers of an earlier job, which reading must replace with a scale of 1 and empty
  // instructions.
  P().hscale = 3;
  session_->doc.instructions = "old";
  Read(false);
  const RoutingParams& p = P();
  EXPECT_EQ(p.hscale, 1.0);
  EXPECT_EQ(p.scaledLength, 10.0);
  EXPECT_EQ(p.widthPercent, 100);
  EXPECT_EQ(p.xgap, 0.25);
  EXPECT_EQ(p.ygap, 0.25);  // the y gap takes the x gap's key
  EXPECT_EQ(p.border, 0.5);
  EXPECT_EQ(p.Flag(LayoutFlags::kStart), 1u);
  EXPECT_EQ(p.Flag(LayoutFlags::kEnd), 6u);
  EXPECT_EQ(p.Flag(LayoutFlags::kDoBorder), 0u);  // the low bit of the settings' two-bit field
  EXPECT_EQ(p.Flag(LayoutFlags::kDoOverlap), 1u);
  EXPECT_EQ(p.Flag(LayoutFlags::kAutoSpool), 1u);
  EXPECT_EQ(p.Option(JobOutputBits::kInPlaceRepeats), 1u);
  EXPECT_EQ(p.routerIndex, 0);
  EXPECT_EQ(p.routerId, 51);
  EXPECT_EQ(p.bedHeight, 96.0);
  EXPECT_TRUE(session_->doc.instructions.empty());
  // The status line is set during the read and emptied at its end; the history keeps what was
  // shown.
  EXPECT_EQ(services_.statusHistory, (std::vector<std::string>{"Reading Routing Parameters"}));
  EXPECT_TRUE(services_.status.empty());
}

TEST_F(RoutingParamsTest, OpeningADocumentUsesItsParameterFileOnlyWhenThereIsOne) {
  WriteParams("hscale=2\n");
  LoadRoutingParamsFor(session_->doc, *session_, session_->services, job_);
  EXPECT_EQ(P().hscale, 2.0);
  // With the file gone, the scale must fall back to 1 and not stay at the 2 loaded before.
  fs::remove(ParamPath());
  LoadRoutingParamsFor(session_->doc, *session_, session_->services, job_);
  EXPECT_EQ(P().hscale, 1.0);
}

TEST_F(RoutingParamsTest, AFileWithoutCutlinesGivesOnePanelOfEachKindOverTheJob) {
  WriteParams("hscale=2\nwscale=1.5\nxrep=3\ndoborder=1\nstart=2\n");
  Read();
  const RoutingParams& p = P();
  // The height is 5 x 2 = 10 inches and the length 10 x 2 x 1.5 = 30. The width percentage holds
  // the width scale alone, 150.
  EXPECT_EQ(p.scaledHeight, 10.0);
  EXPECT_EQ(p.scaledLength, 30.0);
  EXPECT_EQ(p.widthPercent, 150);
  EXPECT_EQ(p.xrep, 3);
  EXPECT_EQ(p.horizontalPanels, 1);
  EXPECT_EQ(p.verticalPanels, 1);
  // Bottom left start, border 0.5: the design lies 500 in from the origin.
  EXPECT_EQ(p.rowBands[0], (PanelBand{NB_ROW, 500, 10500}));
  // The bands cover one copy of the job without its border: 500 + 30000 = 30500, although three
  // repeats are set.
  EXPECT_EQ(p.columnBands[0], (PanelBand{0, 500, 30500}));
}

TEST_F(RoutingParamsTest, CutlineKeysAreReadUpToNinetyWithTheirFlags) {
  std::string body = "vp1=10 20\nvp2=30 40\n";
  // One key more than the table holds: p91 must be dropped, and p90 becomes the last band.
  for (int i = 1; i <= 91; ++i)
    body +=
        "p" + std::to_string(i) + "=" + std::to_string(i * 100) + " " + std::to_string(i * 100 + 150) + "\n";
  WriteParams(body);
  Read();
  const RoutingParams& p = P();
  EXPECT_EQ(p.horizontalPanels, 90);
  // The file gives just a start and an end for each band. The neighbour flags follow from the
  // position: the first band has none before it and the last none after it. Band 89 is last
  // because of the limit, so it has no NB_AFTER in spite of p91.
  EXPECT_EQ(p.rowBands[0], (PanelBand{NB_AFTER | NB_ROW, 100, 250}));
  EXPECT_EQ(p.rowBands[1].flags, NB_BEFORE | NB_AFTER | NB_ROW);
  EXPECT_EQ(p.rowBands[89], (PanelBand{NB_BEFORE | NB_ROW, 9000, 9150}));
  EXPECT_EQ(p.verticalPanels, 2);
  EXPECT_EQ(p.columnBands[0], (PanelBand{NB_AFTER, 10, 20}));
  EXPECT_EQ(p.columnBands[1], (PanelBand{NB_BEFORE, 30, 40}));
  // Several panels are cut from the bottom left.
  EXPECT_EQ(p.Flag(LayoutFlags::kStart), 2u);
  EXPECT_EQ(p.Flag(LayoutFlags::kEnd), 2u);

  // A gap ends the table; a single band spans the job as laid out (start
  // middle left: the design's 5 inches straddle the origin).
  WriteParams("p1=5 6\np3=7 8\n");
  Read();
  // Without p2 the reading stops after p1, so p3 is not seen. One band is no division, and its
  // numbers 5 and 6 give way to the job's own extent.
  EXPECT_EQ(P().horizontalPanels, 1);
  EXPECT_EQ(P().rowBands[0], (PanelBand{NB_ROW, -2500, 2500}));
}

TEST_F(RoutingParamsTest, TheJobsRouterIsFoundByItsIdentifier) {
  // The second router's bed is 2 inches high, so dividing the 5 inch job afresh would give at
  // least three bands. The two found below show that the cutlines of the file are kept when its
  // router is installed.
  WriteParams("ptype=66\np1=0 1000\np2=900 2000\n");
  Read();
  EXPECT_EQ(P().routerIndex, 1);
  EXPECT_EQ(P().routerSelectIndex, 1);
  EXPECT_EQ(P().bedHeight, 2.0);
  EXPECT_EQ(P().horizontalPanels, 2);  // as the file says

  // Not installed: the current router, and the job divided afresh for its
  // bed (96 inch: one band) instead of the file's cutlines.
  WriteParams("ptype=99\np1=0 1000\np2=900 2000\n");
  Read();
  EXPECT_EQ(P().routerIndex, 0);
  EXPECT_EQ(P().routerSelectIndex, 0);
  EXPECT_EQ(P().routerId, 51);
  EXPECT_EQ(P().horizontalPanels, 1);
}

TEST_F(RoutingParamsTest, WrittenOnlyKeysDoNotInfluenceReading) {
  WriteParams("hscale=1.5\n");
  Read();
  // Encoding gives a copy of all the stored fields, so one comparison with the second reading
  // covers the whole record, bands included. The second file repeats hscale to differ by the
  // written-only keys alone; its hpanels=40 must not create panels, since the cutline keys decide
  // their number.
  const auto plain = EncodeRoutingParams(P());
  WriteParams("xused=999\nyused=999\nlx=-5\nly=-5\nux=77\nuy=77\nhpanels=40\nvpanels=40\nhscale=1.5\n");
  Read();
  EXPECT_EQ(EncodeRoutingParams(P()), plain);
}

TEST_F(RoutingParamsTest, WritingKeepsKeyOrderOtherSectionsAndMultiLineInstructions) {
  // The file exists beforehand with a foreign section, which must stay in front unchanged, and an
  // outdated key in the program's own section, which must vanish because that section is written
  // anew.
  std::ofstream(ParamPath()) << "[Other]\nkeep=1\n[Orvane]\nstale=1\n";
  Read(false);
  // Line breaks are stored as the bytes 0x8D 0x8A, which are CR and LF with the high bit set, so
  // that the text fits on one line of the file. The same bytes occur inside these two UTF-8
  // letters, and reading must not turn them into line breaks.
  const std::string text = "Line one\r\nZweite Zeile: \xC4\x8A\xC4\x8D\nlast";  // letters holding 0x8A, 0x8D
  session_->doc.instructions = text;
  P().horizontalPanels = 2;
  P().rowBands[0] = {NB_AFTER | NB_ROW, 0, 900};
  P().rowBands[1] = {NB_BEFORE | NB_ROW, 800, 2000};
  ASSERT_TRUE(WriteRoutingParams(session_->doc, session_->services, job_));
  EXPECT_EQ(session_->doc.instructions, text);
  EXPECT_EQ(services_.statusHistory.back(), "Saving Routing Parameters");
  EXPECT_TRUE(services_.status.empty());

  const std::string file = ReadParams();
  EXPECT_EQ(file.find("[Other]\nkeep=1\n"), 0u) << file;
  EXPECT_EQ(file.find("stale"), std::string::npos);
  const char* order[] = {"xused=",
                         "yused=",
                         "lx=",
                         "ly=",
                         "ux=",
                         "uy=",
                         "hscale=1.000000",
                         "wscale=",
                         "xpos=",
                         "ypos=",
                         "xgap=0.250000",
                         "ygap=",
                         "overlap=",
                         "border=0.500000",
                         "speed=",
                         "xrep=1",
                         "yrep=",
                         "inplacereps=1",
                         "start=1",
                         "end=6",
                         "paneling=",
                         "pen=",
                         "aswap=",
                         "reverse=",
                         "doborder=0",
                         "dooverlap=1",
                         "docutline=",
                         "ptype=51",
                         "hpanels=2",
                         "p1=0 900",
                         "p2=800 2000",
                         "instructions=Line one\x8D\x8A"};
  size_t at = 0;
  for (const char* key : order) {
    // The newline in front ties the match to the start of a line; otherwise "border=" would also
    // be found inside "doborder=". Searching on from the last match makes the loop fail if two
    // keys change places.
    const size_t found = file.find(std::string("\n") + key, at);
    ASSERT_NE(found, std::string::npos) << key << " in\n" << file;
    at = found + 1;
  }
  // Only the rows were split, so the file has hpanels and the p keys but no vpanels. A carriage
  // return appears neither at the line ends nor in the encoded instructions.
  EXPECT_EQ(file.find("vpanels"), std::string::npos);
  EXPECT_EQ(file.find('\r'), std::string::npos);

  // Emptied first, so that the text compared below can have come only from the file.
  session_->doc.instructions.clear();
  Read();
  EXPECT_EQ(session_->doc.instructions, text);
  EXPECT_EQ(P().horizontalPanels, 2);
  EXPECT_EQ(P().rowBands[1], (PanelBand{NB_BEFORE | NB_ROW, 800, 2000}));
}

TEST_F(RoutingParamsTest, InstructionsKeepTheirQuotesAndBlanks) {
  Read(false);
  // Quotes and blanks at the ends are what readers of such key files often strip, so each kind is
  // tried. The last text is longer than the limit and comes back cut to 511 characters; for the
  // shorter ones substr returns the whole text.
  const std::string texts[] = {"\"quoted\"", "  indented", "tail  ", "'x'", std::string(600, 'i')};
  for (const std::string& text : texts) {
    session_->doc.instructions = text;
    ASSERT_TRUE(WriteRoutingParams(session_->doc, session_->services, job_));
    Read();
    EXPECT_EQ(session_->doc.instructions, text.substr(0, 511)) << text;
  }
}

TEST_F(RoutingParamsTest, AFailedWriteLeavesThePreviousFileAndReportsFalse) {
  Read(false);
  ASSERT_TRUE(WriteRoutingParams(session_->doc, session_->services, job_));
  const std::string before = ReadParams();
  // Changes the content to be written, so that an unchanged file proves that the failed write did
  // not reach it.
  P().hscale = 4;
  InjectedFileFaults().shortWrites = 1;
  EXPECT_FALSE(WriteRoutingParams(session_->doc, session_->services, job_));
  // The fault setting outlives the call, so it is reset at once to keep it from hitting later
  // writes.
  InjectedFileFaults().shortWrites = 0;
  EXPECT_EQ(ReadParams(), before);
  EXPECT_TRUE(services_.status.empty());
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2u);  // config and the parameter file: no temporary left behind
}

}  // namespace
}  // namespace orv
