#pragma once
// One sectioned settings file ("[section]" lines, then "key=value" lines),
// read and written with the rules of the classic profile functions: names
// match without regard to case, a missing or empty key gives the default,
// malformed numbers read as 0.
//
// The file is kept as the lines it holds. A name given twice is read where
// the profile functions read it: the first section of that name, and in it
// the first line of the key; later repeats are kept but not read. A line
// without "=" is no key (a note, a comment, a bare word) and reads as
// nothing. A write changes the one line it writes (or adds one at the end of
// the section's first occurrence, or a new section at the end of the file);
// every other byte stays as it was. Every write goes through a temporary file
// in the same directory, so the old file survives any failure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

// What keeps a file from being plain UTF-8 text. Start-up reports it, and the
// file is not rewritten while the fault is there: a write would keep only
// what could be read, or mix our text into bytes of an unknown encoding.
struct IniProblem {
  enum Kind { kNone, kNulByte, kNotUtf8 };
  Kind kind = kNone;
  int line = 0;  // 1-based line of the first fault
};

class IniFile {
 public:
  // Loads the file when it exists; a missing or unreadable file reads as empty.
  explicit IniFile(std::string path);
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Reads the file again. False when it is missing or cannot be read; the
  // contents are then empty.
  bool Reload();
  const std::string& Path() const { return path_; }
  // The first fault of the file as last read. Lines from a NUL byte's line
  // on are not read; bytes that are not UTF-8 are read as they are.
  IniProblem Problem() const;

  // A value enclosed in a pair of matching quotes reads without them; longer
  // text is cut to maxChars (never inside a UTF-8 character).
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                         size_t maxChars = 259) const;
  // The leading decimal integer, clamped to the range of int.
  int ReadInt(std::string_view section, std::string_view key, int def) const;
  // The longest leading decimal number of the first 128 characters.
  double ReadDouble(std::string_view section, std::string_view key, double def) const;
  // "red green blue", each clamped to 0-255, packed red | green << 8 | blue << 16;
  // a missing key is black.
  uint32_t ReadColour(std::string_view section, std::string_view key) const;

  // False, with file and contents unchanged, when the file cannot be
  // rewritten (or has a problem) or a name or value cannot be stored on one
  // line.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int value);        // "%d"
  bool WriteDouble(std::string_view section, std::string_view key, double value);  // "%lf"
  // The key line or the section that a read would find. Removing what is not
  // there succeeds without touching the file.
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  // Every key line of the first section of that name, in file order, each
  // with its own value (repeats included).
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

 private:
  struct Contents;
  // Applies an edit of the text to the file as it is on disk now.
  template <class Edit>
  bool Rewrite(Edit edit);

  std::string path_;
  std::unique_ptr<Contents> contents_;
};

// Locale-independent readers of the number at the start of a text, the way
// the settings and the router lines hold them. Each skips leading white space
// and consumes what it converts; without a number there it returns false and
// leaves the text alone.
bool ScanInt(std::string_view& text, int& value);         // optional sign, digits; clamped
bool ScanDecimal(std::string_view& text, double& value);  // sign, digits, point, exponent

}  // namespace orv
