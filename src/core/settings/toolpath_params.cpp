#include "settings/toolpath_params.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/ini_file.h"
#include "base/numeric.h"
#include "base/string_table.h"
#include "settings/display_units.h"

namespace orv {

namespace {

constexpr int kEngraveSection = 854;
constexpr int kMaleSection = 855;
constexpr int kFemaleSection = 862;
constexpr int kCleanoutSection = 863;
constexpr int kDrillSection = 864;
constexpr int kFirstInchKey = 2021;  // 2021-2030 inch, 2031-2040 metric
constexpr int kMetricKeyOffset = 10;

enum class Key {
  kBasicToolSize,  // the ten keys of the string table, in its order
  kBasicToolDesc,
  kFinishToolSize,
  kFinishToolDesc,
  kTotalDepth,
  kDepthPerPass,
  kBasicTravel,
  kBasicPlunge,
  kFinishTravel,
  kFinishPlunge,
  kReverseCut,  // named here
  kFinishCut,
  kLeadInOut,
  kWebAmount,
  kAmount,
  kInlay,
  kLipWidth,
  kLipHeight,
  kGap,
  kDirection,
  kUseDiags,
  kSafetyDistance,
  kOverlap,
  kDwellTime,
};

using K = Key;
constexpr Key kEngraveKeys[] = {K::kBasicToolSize, K::kBasicToolDesc, K::kTotalDepth,
                                K::kDepthPerPass,  K::kBasicTravel,   K::kBasicPlunge};
constexpr Key kMaleFemaleKeys[] = {K::kBasicToolSize,
                                   K::kBasicToolDesc,
                                   K::kFinishToolSize,
                                   K::kFinishToolDesc,
                                   K::kTotalDepth,
                                   K::kDepthPerPass,
                                   K::kReverseCut,
                                   K::kFinishCut,
                                   K::kLeadInOut,
                                   K::kWebAmount,
                                   K::kAmount,
                                   K::kBasicTravel,
                                   K::kBasicPlunge,
                                   K::kFinishTravel,
                                   K::kFinishPlunge,
                                   K::kInlay,
                                   K::kLipWidth,
                                   K::kLipHeight,
                                   K::kGap};
constexpr Key kCleanoutKeys[] = {K::kBasicToolSize, K::kBasicToolDesc, K::kFinishToolSize, K::kFinishToolDesc,
                                 K::kTotalDepth,    K::kDepthPerPass,  K::kBasicTravel,    K::kBasicPlunge,
                                 K::kDirection,     K::kInlay,         K::kUseDiags,       K::kSafetyDistance,
                                 K::kOverlap};
constexpr Key kDrillKeys[] = {K::kBasicToolSize, K::kBasicToolDesc, K::kTotalDepth,
                              K::kDepthPerPass,  K::kBasicPlunge,   K::kDwellTime};

std::span<const Key> KeysOfKind(int kind) {
  switch (kind) {
    case tp::KIND_ENGRAVE:
      return kEngraveKeys;
    case tp::KIND_MALE:
    case tp::KIND_FEMALE:
      return kMaleFemaleKeys;
    case tp::KIND_CLEANOUT:
      return kCleanoutKeys;
    case tp::KIND_DRILL:
      return kDrillKeys;
    default:
      return {};
  }
}

std::string KeyName(Key k, bool metric) {
  const int n = static_cast<int>(k);
  if (n <= static_cast<int>(Key::kFinishPlunge))
    return StringById(kFirstInchKey + n + (metric ? kMetricKeyOffset : 0));
  const char* name = "";
  switch (k) {
    case K::kReverseCut:
      name = "ReverseCut";
      break;
    case K::kFinishCut:
      name = "FinishCut";
      break;
    case K::kLeadInOut:
      name = "LeadInOut";
      break;
    case K::kWebAmount:
      name = "WebAmount";
      break;
    case K::kAmount:
      name = "Amount";
      break;
    case K::kInlay:
      name = "Inlay";
      break;
    case K::kLipWidth:
      name = "LipWidth";
      break;
    case K::kLipHeight:
      name = "LipHeight";
      break;
    case K::kGap:
      name = "Gap";
      break;
    case K::kDirection:
      name = "Direction";
      break;
    case K::kUseDiags:
      name = "UseDiags";
      break;
    case K::kSafetyDistance:
      name = "SafetyDistance";
      break;
    case K::kOverlap:
      name = "Overlap";
      break;
    case K::kDwellTime:
      name = "DwellTime";
      break;
    default:
      break;
  }
  return std::string(name) + (metric ? "M" : "");
}

int16_t ClampToI16(long v) {
  return static_cast<int16_t>(
      std::clamp<long>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

constexpr size_t kFileNumberChars = 127;

// A real key: missing or empty gives the default, otherwise the leading number.
double ReadReal(const IniFile& prog, const char* section, const std::string& key, double def) {
  const std::string text = prog.ReadString(section, key, "", kFileNumberChars);
  return text.empty() ? def : NumberOfText(text);
}

}  // namespace

ToolpathParams ToolpathParams::FromBytes(std::span<const uint8_t> src) {
  ToolpathParams p;
  std::copy_n(src.begin(), std::min(src.size(), p.bytes.size()), p.bytes.begin());
  return p;
}

ToolEntry ToolpathParams::ToolAt(size_t offset) const {
  return ToolEntry{DescriptionAt(bytes.data() + offset), LoadF64(bytes.data() + offset + tp::kToolDescSize)};
}

void ToolpathParams::SetToolAt(size_t offset, const ToolEntry& t) {
  StoreDescription(bytes.data() + offset, t.description);
  StoreF64(bytes.data() + offset + tp::kToolDescSize, t.size);
}

std::string DescriptionAt(const uint8_t* field) {
  size_t n = 0;
  while (n < tp::kToolDescSize - 1 && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void StoreDescription(uint8_t* field, std::string_view text) {
  const std::string kept = CutToBytes(text, tp::kToolDescSize - 1);
  std::fill_n(field, tp::kToolDescSize, uint8_t{0});
  std::copy(kept.begin(), kept.end(), field);
}

bool LacksDepthPerPass(double depthInches, double perPassInches) {
  constexpr double kDepthStepsPerInch = 100000.0;  // the router file's unit
  return TruncToInt32(kDepthStepsPerInch * depthInches) > 0 &&
         TruncToInt32(kDepthStepsPerInch * perPassInches) <= 0;
}

const char* SectionOfKind(int kind) {
  switch (kind) {
    case tp::KIND_ENGRAVE:
      return StringById(kEngraveSection);
    case tp::KIND_MALE:
      return StringById(kMaleSection);
    case tp::KIND_FEMALE:
      return StringById(kFemaleSection);
    case tp::KIND_CLEANOUT:
      return StringById(kCleanoutSection);
    case tp::KIND_DRILL:
      return StringById(kDrillSection);
    default:
      return nullptr;
  }
}

DwellLimits ReadDwellLimits(const IniFile& prog, bool metric) {
  const char* section = StringById(kDrillSection);
  const std::string m = metric ? "M" : "";
  return DwellLimits{ReadReal(prog, section, "MinDwellTime" + m, 0.0),
                     ReadReal(prog, section, "MaxDwellTime" + m, 5.0)};
}

bool ReadDefaults(const IniFile& prog, bool metric, int kind, ToolpathParams& p, DwellLimits* dwell) {
  const char* section = SectionOfKind(kind);
  if (section == nullptr) return false;
  for (Key k : KeysOfKind(kind)) {
    const std::string key = KeyName(k, metric);
    auto real = [&](double def) { return ReadReal(prog, section, key, def); };
    auto flag = [&] { return prog.ReadInt(section, key, 0) != 0; };
    auto integer = [&](int def) { return ClampToI16(prog.ReadInt(section, key, def)); };
    auto text = [&] { return prog.ReadString(section, key, "", tp::kToolDescSize - 1); };
    switch (k) {
      case K::kBasicToolSize:
        p.SetBasicTool({p.BasicTool().description, real(-1)});
        break;
      case K::kBasicToolDesc:
        p.SetBasicTool({text(), p.BasicTool().size});
        break;
      case K::kFinishToolSize:
        p.SetFinishTool({p.FinishTool().description, real(-1)});
        break;
      case K::kFinishToolDesc:
        p.SetFinishTool({text(), p.FinishTool().size});
        break;
      case K::kTotalDepth:
        p.SetTotalDepth(real(0));
        break;
      case K::kDepthPerPass:
        p.SetDepthPerPass(real(0));
        break;
      case K::kBasicTravel:
        p.SetBasicTravelSpeed(real(100));
        break;
      case K::kBasicPlunge:
        p.SetBasicPlungeSpeed(real(100));
        break;
      case K::kFinishTravel:
        p.SetFinishTravelSpeed(real(100));
        break;
      case K::kFinishPlunge:
        p.SetFinishPlungeSpeed(real(100));
        break;
      case K::kReverseCut:
        p.SetReverseCut(flag());
        break;
      case K::kFinishCut:
        p.SetFinishCut(flag());
        break;
      case K::kLeadInOut:
        p.SetLeadInOut(flag());
        break;
      case K::kWebAmount:
        p.SetWebAmount(real(0));
        break;
      case K::kAmount:
        p.SetFinishAmount(real(0));
        break;
      case K::kInlay:
        p.SetInlay(flag());
        break;
      case K::kLipWidth:
        p.SetLipWidth(real(0));
        break;
      case K::kLipHeight:
        p.SetLipHeight(real(0));
        break;
      case K::kGap:
        p.SetGap(real(0));
        break;
      case K::kDirection:
        p.SetDirection(ClampToI16(static_cast<long>(prog.ReadInt(section, key, 0)) + kDirectionHorizontal));
        break;
      case K::kUseDiags:
        p.SetUseDiagonals(flag());
        break;
      case K::kSafetyDistance:
        p.SetSafetyDistance(integer(10));
        break;
      case K::kOverlap:
        p.SetOverlap(integer(10));
        break;
      case K::kDwellTime:
        p.SetDwellTime(real(0));
        break;
    }
  }
  if (kind == tp::KIND_DRILL && dwell != nullptr) *dwell = ReadDwellLimits(prog, metric);
  return true;
}

bool WriteDefaults(IniFile& prog, bool metric, int kind, const ToolpathParams& p) {
  const char* section = SectionOfKind(kind);
  if (section == nullptr) return false;
  bool ok = true;
  for (Key k : KeysOfKind(kind)) {
    const std::string key = KeyName(k, metric);
    auto real = [&](double v) { ok = prog.WriteDouble(section, key, v) && ok; };
    auto integer = [&](int v) { ok = prog.WriteInt(section, key, v) && ok; };
    auto text = [&](const std::string& v) { ok = prog.WriteString(section, key, v) && ok; };
    switch (k) {
      case K::kBasicToolSize:
        real(p.BasicTool().size);
        break;
      case K::kBasicToolDesc:
        text(p.BasicTool().description);
        break;
      case K::kFinishToolSize:
        real(p.FinishTool().size);
        break;
      case K::kFinishToolDesc:
        text(p.FinishTool().description);
        break;
      case K::kTotalDepth:
        real(p.TotalDepth());
        break;
      case K::kDepthPerPass:
        real(p.DepthPerPass());
        break;
      case K::kBasicTravel:
        real(p.BasicTravelSpeed());
        break;
      case K::kBasicPlunge:
        real(p.BasicPlungeSpeed());
        break;
      case K::kFinishTravel:
        real(p.FinishTravelSpeed());
        break;
      case K::kFinishPlunge:
        real(p.FinishPlungeSpeed());
        break;
      case K::kReverseCut:
        integer(p.ReverseCut() ? 1 : 0);
        break;
      case K::kFinishCut:
        integer(p.FinishCut() ? 1 : 0);
        break;
      case K::kLeadInOut:
        integer(p.LeadInOut() ? 1 : 0);
        break;
      case K::kWebAmount:
        real(p.WebAmount());
        break;
      case K::kAmount:
        real(p.FinishAmount());
        break;
      case K::kInlay:
        integer(p.Inlay() ? 1 : 0);
        break;
      case K::kLipWidth:
        real(p.LipWidth());
        break;
      case K::kLipHeight:
        real(p.LipHeight());
        break;
      case K::kGap:
        real(p.Gap());
        break;
      case K::kDirection:
        integer(p.Direction() - kDirectionHorizontal);
        break;
      case K::kUseDiags:
        integer(p.UseDiagonals() ? 1 : 0);
        break;
      case K::kSafetyDistance:
        integer(p.SafetyDistance());
        break;
      case K::kOverlap:
        integer(p.Overlap());
        break;
      case K::kDwellTime:
        real(p.DwellTime());
        break;
    }
  }
  return ok;
}

}  // namespace orv
