#include "model/job_file.h"

#include <fstream>

#include "platform/bytes.h"

namespace orv {

namespace {
constexpr int kNotValidFile = 838;
}

bool IsJobFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[4] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return LoadU16(head) == 0 && LoadU16(head + 2) < 3;
}

int ReadJob(Session& /*session*/, const std::string& /*path*/) {
  // Until the job reader exists a job is refused like any file we cannot read.
  return kNotValidFile;
}

}  // namespace orv
