#pragma once
// Byte layout of ToolpathParams, the 299-byte parameter record of one kind of
// tool path. It is the GroupRecord of every generation run and is stored byte
// for byte in job files, so the offsets are fixed.
#include <cstddef>
#include <cstdint>

namespace orv::tp {

inline constexpr size_t kRecordSize = 299;
inline constexpr size_t kToolDescSize = 81;  // 80 characters and the terminator

inline constexpr size_t kBasicToolDesc = 0;
inline constexpr size_t kBasicToolSize = 81;
inline constexpr size_t kFinishToolDesc = 89;
inline constexpr size_t kFinishToolSize = 170;
inline constexpr size_t kSourceObjects = 178;  // member list handle
inline constexpr size_t kSavedMemberList = 180;
inline constexpr size_t kGroupFlags = 182;
inline constexpr size_t kKind = 183;
inline constexpr size_t kDirection = 185;
inline constexpr size_t kReverseCut = 187;
inline constexpr size_t kLeadInOut = 189;
inline constexpr size_t kReserved191 = 191;
inline constexpr size_t kInlay = 193;
inline constexpr size_t kUseDiagonals = 195;
inline constexpr size_t kDwellTime = 197;
inline constexpr size_t kLipWidth = 205;
inline constexpr size_t kLipHeight = 213;
inline constexpr size_t kGap = 221;
inline constexpr size_t kTotalDepth = 229;
inline constexpr size_t kDepthPerPass = 237;
inline constexpr size_t kFinishCut = 245;
inline constexpr size_t kWebAmount = 247;
inline constexpr size_t kFinishAmount = 255;
inline constexpr size_t kSafetyDistance = 263;
inline constexpr size_t kOverlap = 265;
inline constexpr size_t kBasicTravelSpeed = 267;
inline constexpr size_t kBasicPlungeSpeed = 275;
inline constexpr size_t kFinishTravelSpeed = 283;
inline constexpr size_t kFinishPlungeSpeed = 291;
static_assert(kFinishPlungeSpeed + 8 == kRecordSize);

// Kinds of generation run.
inline constexpr uint16_t KIND_ENGRAVE = 101;
inline constexpr uint16_t KIND_MALE = 102;
inline constexpr uint16_t KIND_FEMALE = 103;
inline constexpr uint16_t KIND_CLEANOUT = 104;
inline constexpr uint16_t KIND_DRILL = 105;

}  // namespace orv::tp
