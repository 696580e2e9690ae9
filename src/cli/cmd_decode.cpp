// `decode FILE.zeb`: a router file listed one item per line.
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "base/string_table.h"
#include "commands.h"
#include "files/router_file_decode.h"

namespace orv::cli {

namespace {
constexpr int kCannotOpenFile = 806;
}

int RunDecode(const GlobalOptions& /*global*/, const DecodeOptions& opts, std::ostream& out,
              std::ostream& err) {
  std::ifstream in(opts.file, std::ios::binary);
  if (!in) {
    PrintMessage(err, kCannotOpenFile, std::string(StringById(kCannotOpenFile)) + opts.file);
    return kExitFailed;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    PrintMessage(err, kCannotOpenFile, std::string(StringById(kCannotOpenFile)) + opts.file);
    return kExitFailed;
  }

  const DecodedRouterFile file = DecodeRouterFile(bytes);
  if (file.headerRead) out << FormatHeader(file) << "\n";
  for (const DecodedBlock& block : file.blocks) {
    out << FormatBlock(block) << "\n";
    for (const DecodedRecord& record : block.records) out << "  " << FormatRecord(record) << "\n";
  }
  if (file.ok) return kExitOk;
  PrintMessage(err, 0,
               opts.file + ": not a valid router file at byte " + std::to_string(file.errorOffset) + ": " +
                   file.error);
  return kExitFailed;
}

}  // namespace orv::cli
