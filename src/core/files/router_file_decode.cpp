#include "files/router_file_decode.h"

#include <cstdio>

#include "base/bytes.h"
#include "files/router_file.h"

namespace orv {

namespace {

int32_t BE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}
int16_t BE16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1])); }

bool KnownBlockType(uint16_t t) {
  switch (t) {
    case BLK_BODY:
    case BLK_CONTINUED:
    case BLK_LAST:
    case BLK_PANEL:
    case ContinuationOf(BLK_PANEL):
    case BLK_PANEL_END:
    case BLK_REPEAT_BODY:
    case ContinuationOf(BLK_REPEAT_BODY):
    case BLK_REPEAT_LIST:
    case BLK_START:
    case ContinuationOf(BLK_START):
    case BLK_COPY:
    case ContinuationOf(BLK_COPY):
    case BLK_COPY_END:
      return true;
    default:
      return false;
  }
}

// Total size of a record from its opcode (and, for text, its length byte);
// 0 for an opcode we do not know.
size_t RecordSize(uint8_t opcode) {
  switch (opcode) {
    case REC_CONTROL:
    case REC_MODE:
    case REC_FEED:
    case REC_PLUNGE:
      return 2;
    case REC_MOVE:
    case REC_CUT:
      return 9;
    case REC_CUT_BY:
    case REC_SETUP:
    case REC_DEPTH:
      return 5;
    case REC_END:
    case REC_DRILL:
      return 1;
    case REC_DWELL:
      return 3;
    case REC_TEXT:
      return 2;  // plus its characters
    default:
      return 0;
  }
}

struct Failure {
  DecodedRouterFile& file;
  DecodedRouterFile& operator()(size_t offset, const char* what) const {
    file.ok = false;
    file.errorOffset = offset;
    file.error = what;
    return file;
  }
};

// Decodes the records of one block's data; false (with the failure set)
// at the first record that does not make sense.
bool DecodeRecords(std::span<const uint8_t> data, size_t base, DecodedBlock& block, const Failure& fail) {
  size_t at = 0;
  while (at < data.size()) {
    DecodedRecord r;
    r.offset = base + at;
    r.opcode = data[at];
    size_t size = RecordSize(r.opcode);
    if (size == 0) {
      fail(r.offset, "unknown record opcode");
      return false;
    }
    if (r.opcode == REC_TEXT) {
      if (at + 1 >= data.size()) {
        fail(r.offset, "record runs past the end of its block");
        return false;
      }
      const uint8_t n = data[at + 1];
      if (n > kMaxTextChars) {
        fail(r.offset + 1, "text longer than 32 characters");
        return false;
      }
      size += n;
    }
    if (size > data.size() - at) {
      fail(r.offset, "record runs past the end of its block");
      return false;
    }
    const uint8_t* p = data.data() + at + 1;
    switch (r.opcode) {
      case REC_CONTROL:
      case REC_MODE:
      case REC_FEED:
      case REC_PLUNGE:
        r.a = p[0];
        break;
      case REC_MOVE:
      case REC_CUT:
        r.a = BE32(p);
        r.b = BE32(p + 4);
        break;
      case REC_CUT_BY:
        r.a = BE16(p);
        r.b = BE16(p + 2);
        break;
      case REC_SETUP:
      case REC_DEPTH:
        r.a = BE32(p);
        break;
      case REC_DWELL:
        r.a = BE16(p);
        break;
      case REC_TEXT:
        r.text.assign(reinterpret_cast<const char*>(p + 1), p[0]);
        break;
      default:
        break;
    }
    block.records.push_back(std::move(r));
    at += size;
  }
  return true;
}

bool IsClosingBlock(uint16_t type) {
  return type == BLK_REPEAT_LIST || type == BLK_COPY_END || type == BLK_PANEL_END;
}

// Printable as it is; anything else (and the quote and backslash) escaped.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

DecodedRouterFile DecodeRouterFile(std::span<const uint8_t> bytes) {
  DecodedRouterFile file;
  const Failure fail{file};
  if (bytes.size() < kRouterHeaderSize) return fail(bytes.size(), "file ends inside the 550-byte header");

  size_t nameEnd = 0;
  while (nameEnd < kRouterNameBytes && bytes[nameEnd] != 0) ++nameEnd;
  if (nameEnd == kRouterNameBytes) return fail(kRouterNameBytes - 1, "job name has no terminating NUL");
  file.jobName.assign(reinterpret_cast<const char*>(bytes.data()), nameEnd);
  for (size_t i = 0; i < kRouterListWords; ++i) {
    const size_t at = kRouterNameBytes + 2 * i;
    const int16_t word = LoadI16(&bytes[at]);
    if (word == -1) break;
    if (word < 0) return fail(at, "negative router position");
    file.routers.push_back(word);
  }
  file.flags = LoadU16(&bytes[kRouterHeaderFlagsAt]);
  file.headerSize = LoadU16(&bytes[kRouterHeaderSizeAt]);
  if (file.headerSize != kRouterHeaderSize) return fail(kRouterHeaderSizeAt, "header size is not 550");
  file.headerRead = true;

  size_t at = kRouterHeaderSize;
  bool last = false;
  while (at < bytes.size()) {
    if (last) return fail(at, "data after the last block");
    if (bytes.size() - at < kBlockHeaderSize) return fail(at, "file ends inside a block header");
    DecodedBlock block;
    block.offset = at;
    block.type = LoadU16(&bytes[at]);
    block.parameter = LoadU16(&bytes[at + 2]);
    block.length = LoadU16(&bytes[at + 4]);
    if (!KnownBlockType(block.type)) return fail(at, "unknown block type");
    if (block.length > kBlockCapacity) return fail(at + 4, "block longer than 2040 bytes");
    if (IsClosingBlock(block.type) && block.length != 0) return fail(at + 4, "closing block is not empty");
    const size_t dataAt = at + kBlockHeaderSize;
    const size_t available = std::min<size_t>(block.length, bytes.size() - dataAt);
    const bool decoded = DecodeRecords(bytes.subspan(dataAt, available), dataAt, block, fail);
    const bool complete = available == block.length;
    last = block.type == BLK_LAST;
    file.blocks.push_back(std::move(block));
    if (!decoded) return file;
    if (!complete) return fail(bytes.size(), "file ends inside a block");
    at = dataAt + available;
  }
  if (!last) return fail(bytes.size(), "file ends without its last block");
  const DecodedBlock& final = file.blocks.back();
  if (final.records.size() != 1 || final.records[0].opcode != REC_END) {
    return fail(final.offset, "last block does not hold just the end record");
  }
  file.ok = true;
  return file;
}

std::string FormatHeader(const DecodedRouterFile& file) {
  std::string routers;
  for (size_t i = 0; i < file.routers.size(); ++i) {
    if (i > 0) routers += ",";
    routers += std::to_string(file.routers[i]);
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, " flags=0x%04X size=%u", static_cast<unsigned>(file.flags),
                static_cast<unsigned>(file.headerSize));
  return "header name=" + Quoted(file.jobName) + " routers=" + routers + tail;
}

std::string FormatBlock(const DecodedBlock& block) {
  char line[64];
  std::snprintf(line, sizeof line, "block %u %u len=%u", static_cast<unsigned>(block.type),
                static_cast<unsigned>(block.parameter), static_cast<unsigned>(block.length));
  return line;
}

std::string FormatRecord(const DecodedRecord& r) {
  const std::string a = std::to_string(r.a), b = std::to_string(r.b);
  switch (r.opcode) {
    case REC_CONTROL:
      return "control " + a;
    case REC_MODE:
      return "mode " + a;
    case REC_FEED:
      return "feed " + a;
    case REC_MOVE:
      return "move " + a + " " + b;
    case REC_CUT:
      return "cut " + a + " " + b;
    case REC_CUT_BY:
      return "cutby " + a + " " + b;
    case REC_END:
      return "end";
    case REC_TEXT:
      return "text " + Quoted(r.text);
    case REC_PLUNGE:
      return "plunge " + a;
    case REC_SETUP:
      return "setup " + a;
    case REC_DEPTH:
      return "depth " + a;
    case REC_DWELL:
      return "dwell " + a;
    case REC_DRILL:
      return "drill";
    default:
      return "unknown";
  }
}

}  // namespace orv
