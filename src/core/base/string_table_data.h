#pragma once
// The generated table behind StringById (built from resources/strings.tsv).
#include <cstddef>

namespace orv::detail {

struct StringEntry {
  int number;
  const char* text;
};

extern const StringEntry kStringTable[];
extern const std::size_t kStringTableSize;

}  // namespace orv::detail
