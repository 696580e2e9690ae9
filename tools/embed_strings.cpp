// Turns resources/strings.tsv into a C++ source file with a sorted table, so the
// program carries its texts inside the binary and looks them up by number.
//
//   embed_strings INPUT.tsv OUTPUT.cpp
//
// Input: one "NUMBER<TAB>TEXT" per line, '#' comments and blank lines allowed.
// TEXT uses the escapes \r \n \t \\ \". Numbers must be ascending and unique.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  long number;
  std::string text;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

std::string Unescape(const std::string& file, int line, const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) Fail(file, line, "backslash at end of text");
    switch (in[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      default:
        Fail(file, line, std::string("unknown escape \\") + in[i]);
    }
  }
  return out;
}

std::string CLiteral(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);  // octal never swallows following digits
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_strings INPUT.tsv OUTPUT.cpp\n";
    return 2;
  }
  const std::string inPath = argv[1];
  std::ifstream in(inPath, std::ios::binary);
  if (!in) Fail(inPath, 0, "cannot open");

  std::vector<Entry> entries;
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty() || raw[0] == '#') continue;
    const size_t tab = raw.find('\t');
    if (tab == std::string::npos || tab == 0) Fail(inPath, lineNo, "expected NUMBER<TAB>TEXT");
    const std::string num = raw.substr(0, tab);
    if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 5)
      Fail(inPath, lineNo, "bad number '" + num + "'");
    const long number = std::stol(num);
    if (!entries.empty() && number <= entries.back().number)
      Fail(inPath, lineNo, "numbers must be ascending and unique");
    entries.push_back({number, Unescape(inPath, lineNo, raw.substr(tab + 1))});
  }

  std::ostringstream os;
  os << "// Generated from " << inPath << " by embed_strings. Do not edit.\n"
     << "#include \"base/string_table_data.h\"\n\n"
     << "namespace orv::detail {\n\n"
     << "const StringEntry kStringTable[] = {\n";
  for (const Entry& e : entries) os << "    {" << e.number << ", " << CLiteral(e.text) << "},\n";
  os << "};\n\nconst std::size_t kStringTableSize = " << entries.size() << ";\n\n"
     << "}  // namespace orv::detail\n";

  const std::string outPath = argv[2];
  const std::string tmp = outPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << os.str();
    if (!out) Fail(outPath, 0, "cannot write");
  }
  if (std::rename(tmp.c_str(), outPath.c_str()) != 0) Fail(outPath, 0, "cannot rename");
  return 0;
}
