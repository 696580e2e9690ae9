// The router-file decoder on arbitrary bytes: it must stop at the first byte
// that makes no sense, never read past the end, and format what it read.
#include <cstdlib>
#include <span>
#include <string>

#include "files/router_file_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orv::DecodedRouterFile decoded = orv::DecodeRouterFile(std::span<const uint8_t>(data, size));
  if (!decoded.ok && decoded.errorOffset > size) std::abort();
  std::string listing = orv::FormatHeader(decoded);
  for (const orv::DecodedBlock& block : decoded.blocks) {
    if (block.offset >= size) std::abort();
    listing += orv::FormatBlock(block);
    for (const orv::DecodedRecord& record : block.records) listing += orv::FormatRecord(record);
  }
  return listing.empty() ? 0 : 0;
}
