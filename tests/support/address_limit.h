#pragma once
// Running out of memory on purpose: a child process limits its own address
// space, then does what is to fail. Sanitizer builds reserve far more address
// space than they use and cannot run under such a limit.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVANE_NO_ADDRESS_LIMIT 1
#endif
#endif

namespace orv::testing {

// Lets the process map at most `extraBytes` more than it has mapped now.
inline bool LimitAddressSpace(size_t extraBytes) {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages == 0) return false;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
  const rlimit r{limit, limit};
  return ::setrlimit(RLIMIT_AS, &r) == 0;
}

// A drawing of `count` unit squares, one <path> each, in rows: about 30
// bytes a square.
inline std::string TinySquares(size_t count) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">\n";
  s.reserve(s.size() + count * 32);
  char line[64];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "<path d=\"M%zu %zuh1v1z\"/>\n", i % 1000, i / 1000 % 1000);
    s += line;
  }
  return s + "</svg>\n";
}

}  // namespace orv::testing
