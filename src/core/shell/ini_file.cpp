#include "shell/ini_file.h"

#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/guarded_io.h"

namespace orv {
namespace {

using Ini = CSimpleIniA;  // ASCII case-insensitive names, one value per key

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsCommentLine(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The parser keeps comments only above an entry; the notes a user leaves
// after the last entry are kept here so that a rewrite does not drop them.
std::string TrailingComments(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(Trim(text.substr(start, end - start)));
    start = end + 1;
  }
  size_t lastContent = lines.size();
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].empty() && !IsCommentLine(lines[i])) {
      lastContent = i;
      break;
    }
  }
  // A file of comments only: the parser keeps its leading block itself.
  if (lastContent == lines.size()) return {};
  std::string trailing;
  for (size_t i = lastContent + 1; i < lines.size(); ++i) {
    if (IsCommentLine(lines[i])) {
      trailing.append(lines[i]);
      trailing.push_back('\n');
    }
  }
  return trailing;
}

enum class LoadState { kLoaded, kMissing, kUnreadable };

std::unique_ptr<Ini> NewIni() {
  auto ini = std::make_unique<Ini>(false, false, false);
  ini->SetSpaces(false);       // "key=value", as the profile functions write it
  ini->SetAllowKeyOnly(true);  // a line without "=" survives a rewrite
  return ini;
}

LoadState ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  // Without O_NONBLOCK opening a named pipe would wait for a writer for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? LoadState::kMissing : LoadState::kUnreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LoadState::kUnreadable;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      text.clear();
      return LoadState::kUnreadable;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return LoadState::kLoaded;
}

bool StorableName(std::string_view name, bool isKey) {
  if (name.empty() || Trim(name).size() != name.size()) return false;
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\0') return false;
    if (isKey ? c == '=' : c == ']') return false;
  }
  return !(isKey && (name.front() == '[' || name.front() == ';' || name.front() == '#'));
}

bool StorableValue(std::string_view value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

}  // namespace

struct IniFile::Contents {
  std::unique_ptr<Ini> ini = NewIni();
  std::string trailing;
  LoadState state = LoadState::kMissing;

  void Parse(const std::string& text) {
    ini = NewIni();
    if (ini->LoadData(text) < 0) ini = NewIni();
    trailing = TrailingComments(text);
  }
  std::string Serialize() const {
    std::string out;
    ini->Save(out, true);  // the byte-order mark only when the file had one
    if (!trailing.empty()) {
      if (!out.empty()) out.push_back('\n');
      out += trailing;
    }
    return out;
  }
  // The value as the readers see it: nothing when missing or empty, else
  // without one pair of enclosing quotes.
  bool Value(std::string_view section, std::string_view key, std::string_view& value) const {
    const char* raw = ini->GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
    if (raw == nullptr || *raw == '\0') return false;
    value = raw;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return true;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), contents_(std::make_unique<Contents>()) {
  Reload();
}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::Reload() {
  std::string text;
  auto fresh = std::make_unique<Contents>();
  fresh->state = ReadWholeFile(path_, text);
  fresh->Parse(text);
  contents_ = std::move(fresh);
  return contents_->state == LoadState::kLoaded;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def,
                                size_t maxChars) const {
  std::string_view value;
  if (!contents_->Value(section, key, value)) value = def;
  if (value.size() > maxChars) {
    size_t cut = maxChars;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    value = value.substr(0, cut);
  }
  return std::string(value);
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int def) const {
  std::string_view value;
  if (!contents_->Value(section, key, value)) return def;
  int result = 0;
  return ScanInt(value, result) ? result : 0;
}

double IniFile::ReadDouble(std::string_view section, std::string_view key, double def) const {
  std::string_view value;
  if (!contents_->Value(section, key, value)) return def;
  value = value.substr(0, 128);
  double result = 0;
  return ScanDecimal(value, result) ? result : 0.0;
}

uint32_t IniFile::ReadColour(std::string_view section, std::string_view key) const {
  std::string_view value;
  if (!contents_->Value(section, key, value)) return 0;
  uint32_t packed = 0;
  for (unsigned shift = 0; shift <= 16; shift += 8) {
    int component = 0;
    if (!ScanInt(value, component)) break;
    packed |= static_cast<uint32_t>(std::clamp(component, 0, 255)) << shift;
  }
  return packed;
}

// Applies a change to the file as it is on disk now (another object or
// program may have written it since it was loaded) and writes the result.
// The contents held here change only once the new file is in place.
template <class Change>
bool IniFile::Rewrite(Change change) {
  std::string text;
  auto next = std::make_unique<Contents>();
  next->state = ReadWholeFile(path_, text);
  // A file that exists but cannot be read must not be replaced by our few keys.
  if (next->state == LoadState::kUnreadable) return false;
  next->Parse(text);
  if (change(*next->ini)) {
    std::string newText = next->Serialize();
    if (!ReplaceFileContents(path_, newText)) return false;
    next->Parse(newText);
    next->state = LoadState::kLoaded;
  }
  contents_ = std::move(next);
  return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!StorableName(section, false) || !StorableName(key, true) || !StorableValue(value)) return false;
  const std::string s(section), k(key), v(value);
  bool stored = true;
  bool written = Rewrite([&](Ini& ini) {
    stored = ini.SetValue(s.c_str(), k.c_str(), v.c_str()) >= 0;
    return stored;
  });
  return written && stored;
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteString(section, key, text);
}

bool IniFile::WriteDouble(std::string_view section, std::string_view key, double value) {
  if (!std::isfinite(value)) return false;  // would read back as 0
  // "%lf", but free of the locale's decimal comma.
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return false;
  return WriteString(section, key, std::string_view(text, static_cast<size_t>(end - text)));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  const std::string s(section), k(key);
  return Rewrite([&](Ini& ini) { return ini.Delete(s.c_str(), k.c_str(), false); });
}

bool IniFile::DeleteSection(std::string_view section) {
  const std::string s(section);
  return Rewrite([&](Ini& ini) { return ini.Delete(s.c_str(), nullptr); });
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> result;
  const Ini::TKeyVal* keys = contents_->ini->GetSection(std::string(section).c_str());
  if (keys == nullptr) return result;
  std::vector<const Ini::TKeyVal::value_type*> ordered;
  ordered.reserve(keys->size());
  for (const auto& entry : *keys) ordered.push_back(&entry);
  std::sort(ordered.begin(), ordered.end(),
            [](const auto* a, const auto* b) { return a->first.nOrder < b->first.nOrder; });
  result.reserve(ordered.size());
  for (const auto* entry : ordered) {
    result.emplace_back(entry->first.pItem, entry->second != nullptr ? entry->second : "");
  }
  return result;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (auto& entry : Entries(section)) keys.push_back(std::move(entry.first));
  return keys;
}

bool ScanInt(std::string_view& text, int& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return false;
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = std::min(kLimit, magnitude * 10 + (text[i] - '0'));
  }
  long long signedValue = negative ? -magnitude : magnitude;
  value = static_cast<int>(
      std::clamp(signedValue, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
  text.remove_prefix(i);
  return true;
}

bool ScanDecimal(std::string_view& text, double& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  std::string_view number = text.substr(start, i - start);
  if (number.front() == '+') number.remove_prefix(1);
  double parsed = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // Out of range, too large or too small: unusable either way.
  value = (ec == std::errc() && end == number.data() + number.size()) ? parsed : 0.0;
  text.remove_prefix(i);
  return true;
}

}  // namespace orv
