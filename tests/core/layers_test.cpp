// The folders of the core are layers: a file includes its own folder and the
// folders below it, never one above. The order is written here and nowhere
// else; a new folder must be given its place in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top.
constexpr std::array<const char*, 12> kLayers = {
    "base", "geometry",  "settings", "model", "files",   "layout",
    "edit", "toolpaths", "output",   "views", "dialogs", "app",
};

std::optional<size_t> LayerOf(const std::string& folder) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), folder);
  if (it == kLayers.end()) return std::nullopt;
  return static_cast<size_t>(it - kLayers.begin());
}

struct Include {
  std::string file;    // relative to src/core
  std::string target;  // as written between the quotes
};

// Every quoted include of the sources under `root`.
std::vector<Include> QuotedIncludes(const fs::path& root) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    const std::string file = entry.path().lexically_relative(root).generic_string();
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, kInclude)) out.push_back({file, m[1]});
  }
  return out;
}

// What is wrong with one include, or nothing.
std::optional<std::string> Violation(const Include& inc) {
  const std::string own = inc.file.substr(0, inc.file.find('/'));
  const auto ownLayer = LayerOf(own);
  if (!ownLayer || inc.file.find('/') == std::string::npos)
    return inc.file + ": folder \"" + own + "\" has no place in the layer order";
  const size_t slash = inc.target.find('/');
  if (slash == std::string::npos) return std::nullopt;  // a file beside it, or a generated one
  const auto targetLayer = LayerOf(inc.target.substr(0, slash));
  if (targetLayer && *targetLayer > *ownLayer)
    return inc.file + " includes \"" + inc.target + "\", a layer above " + own;
  return std::nullopt;
}

TEST(Layers, NoCoreFileIncludesALayerAboveItsOwn) {
  const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "src" / "core";
  const std::vector<Include> includes = QuotedIncludes(root);
  ASSERT_GT(includes.size(), 100u) << "no sources found under " << root;
  std::vector<std::string> problems;
  for (const Include& inc : includes)
    if (auto v = Violation(inc)) problems.push_back(*v);
  std::sort(problems.begin(), problems.end());
  problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

// Below the program as a whole, code takes the parts of the state it uses
// (the document, the edit state, the program, the services), never the
// whole session.
TEST(Layers, OnlyTheAppLayerNamesTheSession) {
  static const std::regex kSession(R"re(\bSession\b)re");
  const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "src" / "core";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string file = entry.path().lexically_relative(root).generic_string();
    if (!entry.is_regular_file() || file.rfind("app/", 0) == 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const std::string code = line.substr(0, line.find("//"));
      if (std::regex_search(code, kSession)) ADD_FAILURE() << file << ":" << n << ": " << line;
    }
  }
}

TEST(Layers, TheRuleCatchesAnUpwardIncludeAndAnUnplacedFolder) {
  EXPECT_TRUE(Violation({"model/document.h", "app/session.h"}));
  EXPECT_TRUE(Violation({"misc/thing.cpp", "base/bytes.h"}));
  EXPECT_FALSE(Violation({"app/session.h", "model/document.h"}));
  EXPECT_FALSE(Violation({"edit/editing.cpp", "edit/editing.h"}));
  EXPECT_FALSE(Violation({"base/string_table.cpp", "string_table_data.h"}));
}

}  // namespace
