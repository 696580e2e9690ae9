#pragma once
// ToolpathParams: the parameters of one kind of tool path, the 299-byte
// record that is the defaults of a kind, GenerationParams and the
// GroupRecord of every generation run. The bytes are the format (job files
// store them as they are), so the record is a byte array with typed
// accessors over the fixed offsets.
#include <array>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "settings/tool_table.h"
#include "settings/toolpath_params_layout.h"

namespace orv {

class IniFile;

// Hatch directions: the record holds 1149 + the settings value.
inline constexpr int16_t kDirectionHorizontal = 1149;
inline constexpr int16_t kDirectionVertical = 1150;

struct ToolpathParams {
  std::array<uint8_t, tp::kRecordSize> bytes{};

  static ToolpathParams FromBytes(
      std::span<const uint8_t> src);  // the first 299 bytes; zeros past a short source

  // Tools have the shape of a tool-table entry: 81-byte text, then the size.
  ToolEntry BasicTool() const { return ToolAt(tp::kBasicToolDesc); }
  void SetBasicTool(const ToolEntry& t) { SetToolAt(tp::kBasicToolDesc, t); }
  ToolEntry FinishTool() const { return ToolAt(tp::kFinishToolDesc); }
  void SetFinishTool(const ToolEntry& t) { SetToolAt(tp::kFinishToolDesc, t); }

  int16_t Kind() const { return I16(tp::kKind); }
  void SetKind(int16_t v) { SetI16(tp::kKind, v); }
  int16_t Direction() const { return I16(tp::kDirection); }
  void SetDirection(int16_t v) { SetI16(tp::kDirection, v); }
  bool ReverseCut() const { return I16(tp::kReverseCut) != 0; }
  void SetReverseCut(bool on) { SetFlag(tp::kReverseCut, on); }
  bool LeadInOut() const { return I16(tp::kLeadInOut) != 0; }
  void SetLeadInOut(bool on) { SetFlag(tp::kLeadInOut, on); }
  bool Inlay() const { return I16(tp::kInlay) != 0; }
  void SetInlay(bool on) { SetFlag(tp::kInlay, on); }
  bool UseDiagonals() const { return I16(tp::kUseDiagonals) != 0; }
  void SetUseDiagonals(bool on) { SetFlag(tp::kUseDiagonals, on); }
  bool FinishCut() const { return I16(tp::kFinishCut) != 0; }
  void SetFinishCut(bool on) { SetFlag(tp::kFinishCut, on); }
  int16_t SafetyDistance() const { return I16(tp::kSafetyDistance); }  // percent
  void SetSafetyDistance(int16_t v) { SetI16(tp::kSafetyDistance, v); }
  int16_t Overlap() const { return I16(tp::kOverlap); }  // percent
  void SetOverlap(int16_t v) { SetI16(tp::kOverlap, v); }

  // Lengths in inches, speeds in inches per minute, dwell in seconds.
  double DwellTime() const { return F64(tp::kDwellTime); }
  void SetDwellTime(double v) { SetF64(tp::kDwellTime, v); }
  double LipWidth() const { return F64(tp::kLipWidth); }
  void SetLipWidth(double v) { SetF64(tp::kLipWidth, v); }
  double LipHeight() const { return F64(tp::kLipHeight); }
  void SetLipHeight(double v) { SetF64(tp::kLipHeight, v); }
  double Gap() const { return F64(tp::kGap); }
  void SetGap(double v) { SetF64(tp::kGap, v); }
  double TotalDepth() const { return F64(tp::kTotalDepth); }
  void SetTotalDepth(double v) { SetF64(tp::kTotalDepth, v); }
  double DepthPerPass() const { return F64(tp::kDepthPerPass); }
  void SetDepthPerPass(double v) { SetF64(tp::kDepthPerPass, v); }
  double WebAmount() const { return F64(tp::kWebAmount); }
  void SetWebAmount(double v) { SetF64(tp::kWebAmount, v); }
  double FinishAmount() const { return F64(tp::kFinishAmount); }
  void SetFinishAmount(double v) { SetF64(tp::kFinishAmount, v); }
  double BasicTravelSpeed() const { return F64(tp::kBasicTravelSpeed); }
  void SetBasicTravelSpeed(double v) { SetF64(tp::kBasicTravelSpeed, v); }
  double BasicPlungeSpeed() const { return F64(tp::kBasicPlungeSpeed); }
  void SetBasicPlungeSpeed(double v) { SetF64(tp::kBasicPlungeSpeed, v); }
  double FinishTravelSpeed() const { return F64(tp::kFinishTravelSpeed); }
  void SetFinishTravelSpeed(double v) { SetF64(tp::kFinishTravelSpeed, v); }
  double FinishPlungeSpeed() const { return F64(tp::kFinishPlungeSpeed); }
  void SetFinishPlungeSpeed(double v) { SetF64(tp::kFinishPlungeSpeed, v); }

  bool operator==(const ToolpathParams&) const = default;

 private:
  ToolEntry ToolAt(size_t offset) const;
  void SetToolAt(size_t offset, const ToolEntry& t);
  int16_t I16(size_t o) const { return LoadI16(bytes.data() + o); }
  void SetI16(size_t o, int16_t v) { StoreI16(bytes.data() + o, v); }
  void SetFlag(size_t o, bool on) { SetI16(o, on ? 1 : 0); }
  double F64(size_t o) const { return LoadF64(bytes.data() + o); }
  void SetF64(size_t o, double v) { StoreF64(bytes.data() + o, v); }
};

// The text of an 81-byte description field: up to its terminator, at most
// 80 bytes even when a file left the terminator out.
std::string DescriptionAt(const uint8_t* field);
// Writes a description into an 81-byte field, cut to 80 bytes (never inside
// a UTF-8 character), the rest zero.
void StoreDescription(uint8_t* field, std::string_view text);

// The dwell times the Drill dialog accepts, in seconds.
struct DwellLimits {
  double lowest = 0;
  double highest = 5;
};

// A depth to cut with no depth per pass: a pass that reaches none of the
// router's depth steps (0.00001 in). Cutting it would take the whole depth
// in one pass, which nobody asked for.
bool LacksDepthPerPass(double depthInches, double perPassInches);

// The settings section of a kind (101-105), or nullptr for another value.
const char* SectionOfKind(int kind);

// Fills the fields of the kind's section from it, plain keys or, with a
// metric display, the "M" keys; other fields keep their values. For Drill
// the dwell limits are read as well when asked for. False for an unknown kind.
bool ReadDefaults(const IniFile& prog, bool metric, int kind, ToolpathParams& params,
                  DwellLimits* dwell = nullptr);
// Writes the kind's keys in the key set of the current units. False when the
// kind is unknown or a write failed.
bool WriteDefaults(IniFile& prog, bool metric, int kind, const ToolpathParams& params);
// The dwell limits of section DrillInfo in the given key set.
DwellLimits ReadDwellLimits(const IniFile& prog, bool metric);

}  // namespace orv
