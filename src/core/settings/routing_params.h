#pragma once
// The job's routing parameters: how the job is laid out and cut. They live
// in one record, which the dialogs copy whole so that Cancel can restore it,
// and travel with the job in its parameter file beside it (".PRM"), one
// section named by the program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace orv {

// A band of the panel division: row bands are separated by horizontal
// cutlines, column bands by vertical ones. World units, job coordinates.
inline constexpr uint8_t NB_BEFORE = 0x01;  // a band precedes: a cutline at the start
inline constexpr uint8_t NB_AFTER = 0x02;   // a band follows: a cutline at the end
inline constexpr uint8_t NB_ROW = 0x04;     // every row band, never a column band
inline constexpr size_t kMaxBands = 90;

struct PanelBand {
  uint8_t flags = 0;
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const PanelBand&) const = default;
};

// The job option word. Its layout differs from the settings' output word,
// from which it is filled field by field.
struct LayoutFlags {
  static constexpr OptionBits kStart{0, 3};  // a position code 0-7
  static constexpr OptionBits kEnd{3, 3};
  static constexpr OptionBits kDoBorder{6, 1};
  static constexpr OptionBits kDoOverlap{7, 1};
  static constexpr OptionBits kPaneling{8, 2};
  static constexpr OptionBits kPen{10, 1};  // started with Plot, not Rout
  static constexpr OptionBits kASwap{11, 1};
  static constexpr OptionBits kReverse{12, 1};
  static constexpr OptionBits kDoCutline{13, 1};
  static constexpr OptionBits kAutoSpool{14, 1};
};

// The job's second option word (not the settings' output word).
struct JobOutputBits {
  static constexpr OptionBits kInPlaceRepeats{1, 1};
  static constexpr OptionBits kPlotAtMaxSpeed{2, 1};
  static constexpr OptionBits kPlotMultiPass{3, 1};
};

// Lengths in inches unless said otherwise.
struct RoutingParams {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // the design box
  double height = 0, width = 0;
  double scaledHeight = 0;  // height * hscale
  double scaledWidth = 0;   // width * hscale
  double scaledLength = 0;  // scaledWidth * wscale
  uint16_t widthPercent = 100;
  double bedHeight = 0;  // of the job's router; 0 = no limit
  double bedLength = 0;
  uint16_t verticalPanels = 1;    // column bands
  uint16_t horizontalPanels = 1;  // row bands
  int16_t routerSelectIndex = 0;
  std::string panelSelection = "All";  // at most 79 characters
  double hscale = 1, wscale = 1;
  double xpos = 0, ypos = 0;  // pre-position
  double xgap = 0, ygap = 0;
  double overlap = 0;
  double border = 0;
  uint16_t speed = 0;
  uint16_t xrep = 1, yrep = 1;
  uint16_t inPlaceRepeats = 1;
  double parkX = 0, parkY = 0;
  uint16_t layoutFlags = 0;    // LayoutFlags
  uint16_t outputOptions = 0;  // JobOutputBits
  int16_t routerId = 0;        // identifier of the job's router
  int16_t routerKind = 0;
  int16_t routerIndex = 0;                         // in the router table; -1: not installed
  std::string headerMessage;                       // at most 80 characters
  std::array<PanelBand, kMaxBands> rowBands{};     // the horizontal cutlines
  std::array<PanelBand, kMaxBands> columnBands{};  // the vertical cutlines

  unsigned Flag(OptionBits f) const { return GetBits(layoutFlags, f); }
  void SetFlag(OptionBits f, unsigned v) { layoutFlags = SetBits(layoutFlags, f, v); }
  unsigned Option(OptionBits f) const { return GetBits(outputOptions, f); }
  void SetOption(OptionBits f, unsigned v) { outputOptions = SetBits(outputOptions, f, v); }
};

// The record as bytes, little-endian, at fixed offsets. The two cutline
// tables run to byte 2188 inclusive, so the record is 2189 bytes long.
namespace rp {
inline constexpr size_t kXMin = 0;
inline constexpr size_t kHeight = 32;
inline constexpr size_t kWidth = 40;
inline constexpr size_t kScaledHeight = 48;
inline constexpr size_t kScaledWidth = 56;
inline constexpr size_t kScaledLength = 64;
inline constexpr size_t kWidthPercent = 72;
inline constexpr size_t kBedHeight = 74;
inline constexpr size_t kBedLength = 82;
inline constexpr size_t kVerticalPanels = 90;
inline constexpr size_t kHorizontalPanels = 92;
inline constexpr size_t kRouterSelectIndex = 94;
inline constexpr size_t kPanelSelection = 126;
inline constexpr size_t kPanelSelectionBytes = 80;
inline constexpr size_t kHScale = 206;
inline constexpr size_t kWScale = 214;
inline constexpr size_t kXPos = 222;
inline constexpr size_t kYPos = 230;
inline constexpr size_t kXGap = 238;
inline constexpr size_t kYGap = 246;
inline constexpr size_t kOverlap = 254;
inline constexpr size_t kBorder = 262;
inline constexpr size_t kSpeed = 274;
inline constexpr size_t kXRep = 276;
inline constexpr size_t kYRep = 278;
inline constexpr size_t kInPlaceRepeats = 280;  // a byte pair the file never holds
inline constexpr size_t kPark = 282;
inline constexpr size_t kLayoutFlags = 298;
inline constexpr size_t kOutputOptions = 300;
inline constexpr size_t kRouterId = 302;
inline constexpr size_t kRouterKind = 304;
inline constexpr size_t kRouterIndex = 306;
inline constexpr size_t kHeaderMessage = 308;
inline constexpr size_t kHeaderMessageBytes = 81;
inline constexpr size_t kRowBands = 389;
inline constexpr size_t kColumnBands = 1289;
inline constexpr size_t kBandBytes = 10;
inline constexpr size_t kSize = kColumnBands + kMaxBands * kBandBytes;
}  // namespace rp
static_assert(rp::kRowBands + kMaxBands * rp::kBandBytes == rp::kColumnBands);

std::array<uint8_t, rp::kSize> EncodeRoutingParams(const RoutingParams& p);

}  // namespace orv
