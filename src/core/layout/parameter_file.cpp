#include "layout/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/file_kind.h"
#include "base/guarded_io.h"
#include "base/ini_file.h"
#include "base/numeric.h"
#include "base/services.h"
#include "base/string_table.h"
#include "layout/job_layout.h"
#include "settings/output_defaults.h"

namespace orv {

namespace {

constexpr uint16_t kMaxRepeats = 1000;  // what the Job Output dialog accepts

std::string Section() { return StringById(kProgramNameString); }

uint16_t Percent(const RoutingParams& p) {
  // Both lengths in the same unit: the ratio is the same in either
  // measuring system. A design without width shows the wscale itself.
  const double ratio = p.scaledWidth != 0.0 ? p.scaledLength / p.scaledWidth : p.wscale;
  const double percent = std::round(ratio * 100.0);
  if (!std::isfinite(percent) || percent < 0) return 0;
  return static_cast<uint16_t>(std::min(percent, 65535.0));
}

void TakeScales(RoutingParams& p) {
  p.scaledHeight = p.height * p.hscale;
  p.scaledWidth = p.width * p.hscale;
  p.scaledLength = p.scaledWidth * p.wscale;
  p.widthPercent = Percent(p);
}

uint16_t ClampWord(int v, int lo, int hi) { return static_cast<uint16_t>(std::clamp(v, lo, hi)); }

// The job's router becomes table entry `index`.
void TakeRouter(RoutingParams& p, const RouterTable& routers, int index) {
  if (index < 0 || static_cast<size_t>(index) >= routers.entries.size()) {
    p.routerIndex = -1;
    if (routers.entries.empty()) {
      // No router at all: a bed without limits.
      p.routerSelectIndex = 0;
      p.routerId = p.routerKind = 0;
      p.bedHeight = p.bedLength = 0;
    }
    return;
  }
  const RouterEntry& r = routers.entries[static_cast<size_t>(index)];
  p.routerIndex = static_cast<int16_t>(index);
  p.routerSelectIndex = p.routerIndex;
  p.routerId = r.routerType;
  p.routerKind = r.routerKind;
  p.bedHeight = r.bedHeight;
  p.bedLength = r.bedLength;
}

int CurrentRouter(const RouterTable& routers) {
  if (routers.entries.empty()) return -1;
  return std::clamp(routers.current, 0, static_cast<int>(routers.entries.size()) - 1);
}

// The job option fields from the settings' output word, whose layout differs.
uint16_t FlagsFromSettings(const OutputOptions& o) {
  RoutingParams p;
  p.SetFlag(LayoutFlags::kStart, o.Get(OutputOptions::kStart));
  p.SetFlag(LayoutFlags::kEnd, o.Get(OutputOptions::kEnd));
  p.SetFlag(LayoutFlags::kPaneling, o.Get(OutputOptions::kPaneling));
  p.SetFlag(LayoutFlags::kPen, o.Get(OutputOptions::kPen));
  p.SetFlag(LayoutFlags::kASwap, o.Get(OutputOptions::kASwap));
  p.SetFlag(LayoutFlags::kReverse, o.Get(OutputOptions::kReverse));
  p.SetFlag(LayoutFlags::kDoCutline, o.Get(OutputOptions::kDoCutline));
  p.SetFlag(LayoutFlags::kAutoSpool, o.Get(OutputOptions::kAutoSpool));
  p.SetFlag(LayoutFlags::kDoBorder, o.Get(OutputOptions::kDoBorder) & 1u);
  p.SetFlag(LayoutFlags::kDoOverlap, o.Get(OutputOptions::kDoOverlap));
  return p.layoutFlags;
}

struct FlagKey {
  const char* key;
  OptionBits bits;
};
// In the order the file is read and written.
constexpr FlagKey kFlagKeys[] = {
    {"start", LayoutFlags::kStart},         {"end", LayoutFlags::kEnd},
    {"paneling", LayoutFlags::kPaneling},   {"pen", LayoutFlags::kPen},
    {"aswap", LayoutFlags::kASwap},         {"reverse", LayoutFlags::kReverse},
    {"doborder", LayoutFlags::kDoBorder},   {"dooverlap", LayoutFlags::kDoOverlap},
    {"docutline", LayoutFlags::kDoCutline},
};

// A cutline key's "%ld %ld"; what does not parse reads as 0.
PanelBand ParseBand(std::string_view text) {
  PanelBand b;
  int v = 0;
  if (ScanInt(text, v)) {
    b.start = v;
    if (ScanInt(text, v)) b.end = v;
  }
  return b;
}

// Reads "p1" ... or "vp1" ... into a table; the count read (1 when the first
// key is missing). Flags: all three bits of the table's kind, the first
// without NB_BEFORE, the last without NB_AFTER.
uint16_t ReadBands(const IniFile& file, const char* prefix, uint8_t kindFlags,
                   std::array<PanelBand, kMaxBands>& bands) {
  const std::string section = Section();
  size_t count = 0;
  for (size_t i = 1; i <= kMaxBands; ++i) {
    const std::string value = file.ReadString(section, prefix + std::to_string(i), "");
    if (value.empty()) break;
    PanelBand b = ParseBand(value);
    b.flags = kindFlags;
    if (i == 1) b.flags = static_cast<uint8_t>(b.flags & ~NB_BEFORE);
    bands[i - 1] = b;
    count = i;
  }
  if (count == 0) return 1;
  // Also after a full table: the last band read has no successor.
  bands[count - 1].flags = static_cast<uint8_t>(bands[count - 1].flags & ~NB_AFTER);
  return static_cast<uint16_t>(count);
}

// The band an axis has when it is not divided: the whole design box.
PanelBand WholeRow(const JobLayout& l) {
  return {NB_ROW, TruncToInt32(l.jobBox.ymin), TruncToInt32(l.jobBox.ymax)};
}
PanelBand WholeColumn(const JobLayout& l) {
  return {0, TruncToInt32(l.jobBox.xmin), TruncToInt32(l.jobBox.xmax)};
}

bool IsUtf8Continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of a well-formed multi-byte UTF-8 sequence at i, or 0.
size_t Utf8SequenceAt(const std::string& s, size_t i) {
  const auto c = static_cast<uint8_t>(s[i]);
  size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if (!IsUtf8Continuation(static_cast<uint8_t>(s[i + k]))) return 0;
  }
  return n;
}

std::string DoubleText(double v) {
  if (!std::isfinite(v)) v = 0;
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return std::string(text, end);
}

// The file as it is now, without the program's section. False, with the
// reason in `failure`, when it exists but cannot be read (replacing it would
// lose what it holds) or is not a file at all (reading a pipe would wait for
// ever).
bool OtherSections(const std::string& path, std::string& kept, std::string& failure) {
  kept.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return !ec;
  if (const std::string refused = NotARegularFileReason(path); !refused.empty()) {
    failure = FileFailureText(path, refused);
    return false;
  }
  File f = File::Open(path, FileMode::kRead);
  if (!f.IsOpen()) {
    failure = f.FailureText();
    return false;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const int64_t n = f.Read(buffer, sizeof buffer);
    if (n < 0) {
      failure = f.FailureText();
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  const std::string section = Section();
  bool inOurs = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '[') {
      const size_t close = line.find(']', first);
      const std::string_view name =
          line.substr(first + 1, close == std::string_view::npos ? 0 : close - first - 1);
      inOurs =
          name.size() == section.size() &&
          std::equal(name.begin(), name.end(), section.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          });
    }
    if (!inOurs) kept.append(line);
    start = end;
  }
  if (!kept.empty() && kept.back() != '\n') kept.push_back('\n');
  return true;
}

class StatusText {
 public:
  StatusText(Services& s, int number) : s_(s) { s_.ShowStatus(StringById(number)); }
  ~StatusText() { s_.ClearStatus(); }
  StatusText(const StatusText&) = delete;
  StatusText& operator=(const StatusText&) = delete;

 private:
  Services& s_;
};

}  // namespace

std::string ParameterFilePath(const std::string& documentPath) {
  if (documentPath.size() < 3) return documentPath + "PRM";
  return documentPath.substr(0, documentPath.size() - 3) + "PRM";
}

std::string InstructionsToFile(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\r') c = static_cast<char>(0x8D);
    if (c == '\n') c = static_cast<char>(0x8A);
  }
  // The settings reader drops blanks around a value and one pair of
  // enclosing quotes; a pair of our own keeps either as typed.
  const bool blankEnds = !out.empty() && (std::isspace(static_cast<unsigned char>(out.front())) ||
                                          std::isspace(static_cast<unsigned char>(out.back())));
  const bool quoted =
      out.size() >= 2 && (out.front() == '"' || out.front() == '\'') && out.back() == out.front();
  if (blankEnds || quoted) out = "\"" + out + "\"";
  return out;
}

std::string InstructionsFromFile(const std::string& stored) {
  // A byte 0x8A or 0x8D inside a well-formed UTF-8 letter belongs to that
  // letter; only the stray ones are line ends.
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size();) {
    if (const size_t n = Utf8SequenceAt(stored, i)) {
      out.append(stored, i, n);
      i += n;
      continue;
    }
    const auto c = static_cast<uint8_t>(stored[i++]);
    out.push_back(c == 0x8D ? '\r' : c == 0x8A ? '\n' : static_cast<char>(c));
  }
  if (out.size() > kMaxInstructionChars) {
    size_t cut = kMaxInstructionChars;
    while (cut > 0 && IsUtf8Continuation(static_cast<uint8_t>(out[cut]))) --cut;
    out.resize(cut);
  }
  return out;
}

void ReadRoutingParams(Document& doc, const Program& program, Services& services,
                       const std::string& documentPath, bool useFile) {
  StatusText status(services, kReadingParamsString);
  RoutingParams& p = doc.routing;
  const ProgramSettings& set = program.settings;
  const RouterTable& routers = set.routers;
  const OutputOptions& o = set.output;
  const std::string section = Section();
  TakeDesignBox(doc);

  // The fields the file never holds keep their values; the rest start from
  // the defaults, which the file's keys then override.
  p.hscale = p.wscale = 1.0;
  p.xpos = p.ypos = 0.0;
  p.xgap = set.xGapInches;
  p.ygap = set.yGapInches;
  p.overlap = set.overlapInches;
  p.border = set.borderInches;
  p.speed = doc.defaultSpeed;
  p.xrep = p.yrep = 1;
  p.layoutFlags = FlagsFromSettings(o);
  p.SetOption(JobOutputBits::kInPlaceRepeats, set.display.Get(DisplayOptions::kInPlaceReps));
  doc.instructions.clear();
  TakeRouter(p, routers, CurrentRouter(routers));

  // A file that cannot be read counts as no file.
  IniFile file(useFile ? ParameterFilePath(documentPath) : std::string());
  useFile = useFile && file.Reload();
  if (useFile) {
    doc.instructions =
        InstructionsFromFile(file.ReadString(section, "instructions", "", 4 * kMaxInstructionChars + 8));
    // A value no layout can use (not a number, a scale that is not positive,
    // a length beyond any bed) is taken as missing.
    auto readIn = [&](const char* key, double def, double lo, double hi) {
      const double v = file.ReadDouble(section, key, def);
      return std::isfinite(v) && v >= lo && v <= hi ? v : def;
    };
    constexpr double kFarInches = 100000;
    p.hscale = readIn("hscale", 1.0, 1e-3, 1e3);
    p.wscale = readIn("wscale", 1.0, 1e-3, 1e3);
    TakeScales(p);
    p.xpos = readIn("xpos", 0.0, -kFarInches, kFarInches);
    p.ypos = readIn("ypos", 0.0, -kFarInches, kFarInches);
    p.xgap = readIn("xgap", p.xgap, -kFarInches, kFarInches);
    p.ygap = readIn("ygap", p.ygap, -kFarInches, kFarInches);
    p.overlap = readIn("overlap", p.overlap, -kFarInches, kFarInches);
    p.border = readIn("border", p.border, -kFarInches, kFarInches);
    p.speed = ClampWord(file.ReadInt(section, "speed", p.speed), 0, 65535);
    // Repeats outside what the dialog accepts would make no layout.
    p.xrep = ClampWord(file.ReadInt(section, "xrep", 1), 1, kMaxRepeats);
    p.yrep = ClampWord(file.ReadInt(section, "yrep", 1), 1, kMaxRepeats);
    const int inPlace =
        file.ReadInt(section, "inplacereps", static_cast<int>(p.Option(JobOutputBits::kInPlaceRepeats)));
    p.SetOption(JobOutputBits::kInPlaceRepeats, inPlace != 0 ? 1u : 0u);
    for (const FlagKey& k : kFlagKeys) {
      const int v = file.ReadInt(section, k.key, static_cast<int>(p.Flag(k.bits)));
      p.SetFlag(k.bits, static_cast<unsigned>(v));
    }
    // A missing key means the router the job would get anyway: the current one.
    const int ptype = file.ReadInt(section, "ptype", p.routerId);
    int found = -1;
    for (size_t i = 0; i < routers.entries.size(); ++i) {
      if (routers.entries[i].routerType == ptype) {
        found = static_cast<int>(i);
        break;
      }
    }
    TakeRouter(p, routers, found);
  } else {
    TakeScales(p);
    ReadOutputInfo(program, p);
  }

  if (p.routerIndex == -1) {
    // The file's router is not installed here: its cutlines were made for
    // another bed, so the job is divided afresh for the current router.
    TakeRouter(p, routers, CurrentRouter(routers));
    LayoutJob(doc);
    return;
  }
  if (!useFile) {
    LayoutJob(doc);
    return;
  }

  BuildJobLayout(doc);
  p.horizontalPanels = ReadBands(file, "p", NB_BEFORE | NB_AFTER | NB_ROW, p.rowBands);
  p.verticalPanels = ReadBands(file, "vp", NB_BEFORE | NB_AFTER, p.columnBands);
  // Several panels are cut from the bottom left; the undivided axes span
  // the job as laid out for that.
  if ((p.horizontalPanels > 1 || p.verticalPanels > 1) &&
      (p.Flag(LayoutFlags::kStart) != kBottomLeft || p.Flag(LayoutFlags::kEnd) != kBottomLeft)) {
    p.SetFlag(LayoutFlags::kStart, kBottomLeft);
    p.SetFlag(LayoutFlags::kEnd, kBottomLeft);
    BuildJobLayout(doc);
  }
  if (p.horizontalPanels == 1) p.rowBands[0] = WholeRow(doc.layout);
  if (p.verticalPanels == 1) p.columnBands[0] = WholeColumn(doc.layout);
}

bool WriteRoutingParams(const Document& doc, Services& services, const std::string& documentPath,
                        std::string* failure) {
  StatusText status(services, kSavingParamsString);
  const RoutingParams& p = doc.routing;
  const std::string path = ParameterFilePath(documentPath);

  std::string text, unreadable;
  if (!OtherSections(path, text, unreadable)) {
    if (failure) *failure = unreadable;
    return false;
  }
  text += "[" + Section() + "]\n";
  auto put = [&](const std::string& key, const std::string& value) { text += key + "=" + value + "\n"; };
  auto putInt = [&](const std::string& key, long value) { put(key, std::to_string(value)); };

  const MaterialPoint size = MaterialUsed(doc, MaterialMeasure::kSize),
                      low = MaterialUsed(doc, MaterialMeasure::kLowCorner),
                      high = MaterialUsed(doc, MaterialMeasure::kHighCorner);
  put("xused", DoubleText(size.x * 0.001));
  put("yused", DoubleText(size.y * 0.001));
  put("lx", DoubleText(low.x * 0.001));
  put("ly", DoubleText(low.y * 0.001));
  put("ux", DoubleText(high.x * 0.001));
  put("uy", DoubleText(high.y * 0.001));
  put("hscale", DoubleText(p.hscale));
  put("wscale", DoubleText(p.wscale));
  put("xpos", DoubleText(p.xpos));
  put("ypos", DoubleText(p.ypos));
  put("xgap", DoubleText(p.xgap));
  put("ygap", DoubleText(p.ygap));
  put("overlap", DoubleText(p.overlap));
  put("border", DoubleText(p.border));
  putInt("speed", p.speed);
  putInt("xrep", p.xrep);
  putInt("yrep", p.yrep);
  putInt("inplacereps", p.Option(JobOutputBits::kInPlaceRepeats));
  for (const FlagKey& k : kFlagKeys) putInt(k.key, p.Flag(k.bits));
  putInt("ptype", p.routerId);

  auto putBands = [&](const char* countKey, const char* prefix, uint16_t count,
                      const std::array<PanelBand, kMaxBands>& bands) {
    if (count <= 1) return;
    const size_t n = std::min<size_t>(count, kMaxBands);
    putInt(countKey, static_cast<long>(n));
    for (size_t i = 0; i < n; ++i) {
      put(prefix + std::to_string(i + 1),
          std::to_string(bands[i].start) + " " + std::to_string(bands[i].end));
    }
  };
  putBands("hpanels", "p", p.horizontalPanels, p.rowBands);
  putBands("vpanels", "vp", p.verticalPanels, p.columnBands);

  if (!doc.instructions.empty()) {
    std::string line = InstructionsToFile(doc.instructions);
    // Nothing else may break the line (or end the text early).
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\0'; }, ' ');
    put("instructions", line);
  }
  return ReplaceFileContents(path, text, failure);
}

void LoadRoutingParamsFor(Document& doc, const Program& program, Services& services,
                          const std::string& documentPath) {
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(ParameterFilePath(documentPath), ec);
  ReadRoutingParams(doc, program, services, documentPath, exists);
}

}  // namespace orv
