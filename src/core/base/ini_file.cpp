#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

#include "base/guarded_io.h"

namespace orv {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names compare as the profile functions compare them: letters of either case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 character at i, or 0.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
  }
  return n;
}

enum class LoadState { kLoaded, kMissing, kUnreadable };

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

// One line of the file, as offsets into its text.
struct Line {
  enum Kind { kBlank, kComment, kNote, kSection, kKey };
  Kind kind = kBlank;
  size_t begin = 0;                     // first byte
  size_t end = 0;                       // end of the text, before "\n" or "\r\n"
  size_t next = 0;                      // first byte of the next line
  size_t nameBegin = 0, nameEnd = 0;    // section or key name, trimmed
  size_t equals = 0;                    // key: where its "=" is
  size_t valueBegin = 0, valueEnd = 0;  // key: its value, trimmed
  bool HasEnd(const std::string& text) const { return next > begin && text[next - 1] == '\n'; }
};

}  // namespace

struct IniFile::Contents {
  std::string text;  // the file's bytes, exactly as read
  std::vector<Line> lines;
  IniProblem problem;
  LoadState state = LoadState::kMissing;

  void Parse() {
    lines.clear();
    problem = {};
    size_t pos = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    // Text stops at a NUL byte: from its line on nothing is read.
    const size_t nul = text.find('\0');
    for (int number = 1; pos < text.size(); ++number) {
      Line line;
      line.begin = pos;
      const size_t feed = text.find('\n', pos);
      line.next = feed == std::string::npos ? text.size() : feed + 1;
      if (nul != std::string::npos && nul < line.next) {
        problem = {IniProblem::kNulByte, number};
        break;
      }
      if (problem.kind == IniProblem::kNone) {
        for (size_t i = pos; i < line.next;) {
          const size_t n = Utf8Length(text, i);
          if (n == 0) {
            problem = {IniProblem::kNotUtf8, number};
            break;
          }
          i += n;
        }
      }
      line.end = feed == std::string::npos ? text.size() : feed;
      if (line.end > pos && text[line.end - 1] == '\r') --line.end;
      Classify(line);
      lines.push_back(line);
      pos = line.next;
    }
  }

  void Classify(Line& line) const {
    size_t b = line.begin, e = line.end;
    Shrink(b, e);
    if (b == e) return;
    const char first = text[b];
    if (first == ';' || first == '#') {
      line.kind = Line::kComment;
      return;
    }
    line.kind = Line::kNote;
    const std::string_view content(text.data() + b, e - b);
    if (first == '[') {
      const size_t close = content.find(']');
      if (close == std::string_view::npos) return;
      line.kind = Line::kSection;
      line.nameBegin = b + 1;
      line.nameEnd = b + close;
      Shrink(line.nameBegin, line.nameEnd);
      return;
    }
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return;  // a note, not a key without a value
    line.nameBegin = b;
    line.nameEnd = b + equals;
    Shrink(line.nameBegin, line.nameEnd);
    if (line.nameBegin == line.nameEnd) return;
    line.kind = Line::kKey;
    line.equals = b + equals;
    line.valueBegin = line.equals + 1;
    line.valueEnd = e;
    Shrink(line.valueBegin, line.valueEnd);
  }

  void Shrink(size_t& b, size_t& e) const {
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
  }

  std::string_view Name(const Line& line) const {
    return {text.data() + line.nameBegin, line.nameEnd - line.nameBegin};
  }
  std::string_view RawValue(const Line& line) const {
    return {text.data() + line.valueBegin, line.valueEnd - line.valueBegin};
  }

  // The header of the first section of that name; kNotFound when there is none.
  size_t FindSection(std::string_view name) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Line::kSection && SameName(Name(lines[i]), name)) return i;
    }
    return kNotFound;
  }
  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
    return i;
  }
  size_t FindKey(size_t header, std::string_view key) const {
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
      if (lines[i].kind == Line::kKey && SameName(Name(lines[i]), key)) return i;
    }
    return kNotFound;
  }
  size_t FindKey(std::string_view section, std::string_view key) const {
    const size_t header = FindSection(section);
    return header == kNotFound ? kNotFound : FindKey(header, key);
  }

  // The value as the readers see it: nothing when missing or empty, else
  // without one pair of enclosing quotes.
  bool Value(std::string_view section, std::string_view key, std::string_view& value) const {
    const size_t at = FindKey(section, key);
    if (at == kNotFound) return false;
    value = RawValue(lines[at]);
    if (value.empty()) return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return true;
  }

  // New lines end as the file's first line does.
  std::string_view LineEnd() const {
    const size_t feed = text.find('\n');
    return feed != std::string::npos && feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
  }

  // The text with `line` added after line `after`.
  std::string InsertAfter(size_t after, const std::string& line) const {
    const Line& at = lines[after];
    std::string out = text.substr(0, at.next);
    if (!at.HasEnd(text)) out += LineEnd();
    out += line;
    out += LineEnd();
    out.append(text, at.next, std::string::npos);
    return out;
  }

  // The text without lines first .. last - 1.
  std::string Erase(size_t first, size_t last) const {
    std::string out = text;
    out.erase(lines[first].begin, lines[last - 1].next - lines[first].begin);
    return out;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), contents_(std::make_unique<Contents>()) {
  Reload();
}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::Reload() {
  auto fresh = std::make_unique<Contents>();
  fresh->state = ReadWholeFile(path_, fresh->text);
  fresh->Parse();
  contents_ = std::move(fresh);
  return contents_->state == LoadState::kLoaded;
}

IniProblem IniFile::Problem() const { return contents_->problem; }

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

// Edits the file as it is on disk now (another object or program may have
// written it since it was loaded): the edit gives the new text, or nothing
// when there is nothing to change. The contents held here change only once
// the new file is in place.
template <class Edit>
bool IniFile::Rewrite(Edit edit) {
  auto now = std::make_unique<Contents>();
  now->state = ReadWholeFile(path_, now->text);
  // A file that exists but cannot be read must not be replaced by our few keys.
  if (now->state == LoadState::kUnreadable) return false;
  now->Parse();
  // Nor one that we cannot read whole or whose text we do not know.
  if (now->problem.kind != IniProblem::kNone) return false;
  std::optional<std::string> changed = edit(static_cast<const Contents&>(*now));
  if (changed) {
    if (!ReplaceFileContents(path_, *changed)) return false;
    now->text = std::move(*changed);
    now->state = LoadState::kLoaded;
    now->Parse();
  }
  contents_ = std::move(now);
  return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!StorableName(section, false) || !StorableName(key, true) || !StorableValue(value)) return false;
  return Rewrite([&](const Contents& c) -> std::optional<std::string> {
    const std::string_view eol = c.LineEnd();
    const size_t header = c.FindSection(section);
    if (header == kNotFound) {
      std::string out = c.text;
      if (!c.lines.empty()) {
        if (!c.lines.back().HasEnd(c.text)) out += eol;
        if (c.lines.back().kind != Line::kBlank) out += eol;
      }
      out.append("[").append(section).append("]").append(eol);
      out.append(key).append("=").append(value).append(eol);
      return out;
    }
    const size_t at = c.FindKey(header, key);
    if (at == kNotFound) {
      // After the section's last line that is not a blank or a comment: those
      // are more likely to belong to the next section.
      size_t after = header;
      for (size_t i = header + 1; i < c.SectionEnd(header); ++i) {
        if (c.lines[i].kind != Line::kBlank && c.lines[i].kind != Line::kComment) after = i;
      }
      return c.InsertAfter(after, std::string(key) + "=" + std::string(value));
    }
    // Only the value changes; the name as it is spelt and any blanks after
    // the equals sign stay.
    const Line& line = c.lines[at];
    size_t from = line.equals + 1;
    while (from < line.end && (c.text[from] == ' ' || c.text[from] == '\t')) ++from;
    if (std::string_view(c.text).substr(from, line.end - from) == value) return std::nullopt;
    std::string out = c.text;
    out.replace(from, line.end - from, value);
    return out;
  });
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
  return Rewrite([&](const Contents& c) -> std::optional<std::string> {
    const size_t at = c.FindKey(section, key);
    if (at == kNotFound) return std::nullopt;
    return c.Erase(at, at + 1);
  });
}

bool IniFile::DeleteSection(std::string_view section) {
  return Rewrite([&](const Contents& c) -> std::optional<std::string> {
    const size_t header = c.FindSection(section);
    if (header == kNotFound) return std::nullopt;
    // The comments at its end stay: they are the next header's, or notes
    // at the end of the file. The blank lines before them go.
    const size_t end = c.SectionEnd(header);
    auto blankOrComment = [&](size_t i) {
      return c.lines[i].kind == Line::kBlank || c.lines[i].kind == Line::kComment;
    };
    size_t keep = end;
    while (keep > header + 1 && blankOrComment(keep - 1)) --keep;
    while (keep < end && c.lines[keep].kind == Line::kBlank) ++keep;
    return c.Erase(header, keep);
  });
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> result;
  const Contents& c = *contents_;
  const size_t header = c.FindSection(section);
  if (header == kNotFound) return result;
  const size_t end = c.SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (c.lines[i].kind == Line::kKey) result.emplace_back(c.Name(c.lines[i]), c.RawValue(c.lines[i]));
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
