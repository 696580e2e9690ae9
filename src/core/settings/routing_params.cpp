#include "settings/routing_params.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace orv {

namespace {

void PutText(uint8_t* at, size_t bytes, const std::string& text) {
  std::memcpy(at, text.data(), std::min(text.size(), bytes - 1));
}

void PutBands(uint8_t* at, const std::array<PanelBand, kMaxBands>& bands) {
  for (const PanelBand& b : bands) {
    at[0] = b.flags;
    at[1] = 0;
    StoreI32(at + 2, b.start);
    StoreI32(at + 6, b.end);
    at += rp::kBandBytes;
  }
}

}  // namespace

std::array<uint8_t, rp::kSize> EncodeRoutingParams(const RoutingParams& p) {
  std::array<uint8_t, rp::kSize> b{};
  uint8_t* d = b.data();
  const double box[] = {p.xmin, p.ymin, p.xmax, p.ymax};
  for (size_t i = 0; i < 4; ++i) StoreF64(d + rp::kXMin + 8 * i, box[i]);
  StoreF64(d + rp::kHeight, p.height);
  StoreF64(d + rp::kWidth, p.width);
  StoreF64(d + rp::kScaledHeight, p.scaledHeight);
  StoreF64(d + rp::kScaledWidth, p.scaledWidth);
  StoreF64(d + rp::kScaledLength, p.scaledLength);
  StoreU16(d + rp::kWidthPercent, p.widthPercent);
  StoreF64(d + rp::kBedHeight, p.bedHeight);
  StoreF64(d + rp::kBedLength, p.bedLength);
  StoreU16(d + rp::kVerticalPanels, p.verticalPanels);
  StoreU16(d + rp::kHorizontalPanels, p.horizontalPanels);
  StoreI16(d + rp::kRouterSelectIndex, p.routerSelectIndex);
  PutText(d + rp::kPanelSelection, rp::kPanelSelectionBytes, p.panelSelection);
  StoreF64(d + rp::kHScale, p.hscale);
  StoreF64(d + rp::kWScale, p.wscale);
  StoreF64(d + rp::kXPos, p.xpos);
  StoreF64(d + rp::kYPos, p.ypos);
  StoreF64(d + rp::kXGap, p.xgap);
  StoreF64(d + rp::kYGap, p.ygap);
  StoreF64(d + rp::kOverlap, p.overlap);
  StoreF64(d + rp::kBorder, p.border);
  StoreU16(d + rp::kSpeed, p.speed);
  StoreU16(d + rp::kXRep, p.xrep);
  StoreU16(d + rp::kYRep, p.yrep);
  StoreU16(d + rp::kInPlaceRepeats, p.inPlaceRepeats);
  StoreF64(d + rp::kPark, p.parkX);
  StoreF64(d + rp::kPark + 8, p.parkY);
  StoreU16(d + rp::kLayoutFlags, p.layoutFlags);
  StoreU16(d + rp::kOutputOptions, p.outputOptions);
  StoreI16(d + rp::kRouterId, p.routerId);
  StoreI16(d + rp::kRouterKind, p.routerKind);
  StoreI16(d + rp::kRouterIndex, p.routerIndex);
  PutText(d + rp::kHeaderMessage, rp::kHeaderMessageBytes, p.headerMessage);
  PutBands(d + rp::kRowBands, p.rowBands);
  PutBands(d + rp::kColumnBands, p.columnBands);
  return b;
}

}  // namespace orv
