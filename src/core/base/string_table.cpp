#include "base/string_table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/string_table_data.h"

namespace orv {

namespace {

const detail::StringEntry* Find(int number) {
  const detail::StringEntry* begin = detail::kStringTable;
  const detail::StringEntry* end = begin + detail::kStringTableSize;
  const auto* it =
      std::lower_bound(begin, end, number, [](const detail::StringEntry& e, int n) { return e.number < n; });
  return it != end && it->number == number ? it : nullptr;
}

}  // namespace

const char* StringById(int number) {
  const detail::StringEntry* e = Find(number);
  return e ? e->text : "";
}

bool HasString(int number) { return Find(number) != nullptr; }

// The formats come from our own table, not from outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string FormatStringById(int number, ...) {
  const char* format = StringById(number);
  va_list args;
  va_start(args, number);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}
#pragma GCC diagnostic pop

}  // namespace orv
