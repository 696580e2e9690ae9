#pragma once
// Reading a router file back, for people, tests and the fuzzer. The bytes
// come from outside: nothing is trusted, and a file that stops making sense
// is decoded up to that point and names the byte offset where it does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv {

struct DecodedRecord {
  size_t offset = 0;  // of the opcode, from the start of the file
  uint8_t opcode = 0;
  int32_t a = 0, b = 0;  // operands, sign-extended; unused ones 0
  std::string text;      // REC_TEXT
};

struct DecodedBlock {
  size_t offset = 0;  // of the block header
  uint16_t type = 0, parameter = 0, length = 0;
  std::vector<DecodedRecord> records;
};

struct DecodedRouterFile {
  bool headerRead = false;
  std::string jobName;
  std::vector<int16_t> routers;  // up to the -1 that ends the list
  uint16_t flags = 0, headerSize = 0;
  std::vector<DecodedBlock> blocks;

  bool ok = false;
  size_t errorOffset = 0;
  std::string error;  // what stopped making sense there
};

DecodedRouterFile DecodeRouterFile(std::span<const uint8_t> bytes);

// The listing of `orvane-cli decode`: one item per line, records indented.
std::string FormatHeader(const DecodedRouterFile& file);
std::string FormatBlock(const DecodedBlock& block);
std::string FormatRecord(const DecodedRecord& record);

}  // namespace orv
