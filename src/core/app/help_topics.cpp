#include "app/help_topics.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace orv {
namespace fs = std::filesystem;
namespace {

constexpr const char* kMapName = "topics.tsv";

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// A page named in the map stays inside the help folder.
bool IsPageName(const std::string& file) {
  if (file.empty()) return false;
  const fs::path p(file);
  if (p.is_absolute()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

bool ParseLine(const std::string& line, HelpTopic* topic) {
  const size_t tab1 = line.find('\t');
  if (tab1 == std::string::npos) return false;
  const size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string::npos) return false;

  const char* first = line.data();
  const char* last = line.data() + tab1;
  int number = 0;
  const auto [end, ec] = std::from_chars(first, last, number);
  if (ec != std::errc() || end != last || number < 0) return false;

  std::string target = line.substr(tab1 + 1, tab2 - tab1 - 1);
  std::string title = line.substr(tab2 + 1);
  if (!title.empty() && title.back() == '\r') title.pop_back();
  if (title.empty()) return false;

  std::string anchor;
  if (const size_t hash = target.find('#'); hash != std::string::npos) {
    anchor = target.substr(hash + 1);
    target.resize(hash);
    if (anchor.empty()) return false;
  }
  if (!IsPageName(target)) return false;

  *topic = HelpTopic{number, std::move(target), std::move(anchor), std::move(title)};
  return true;
}

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::optional<HelpTopics> HelpTopics::Load(const std::string& dir, std::string* error) {
  const std::string mapPath = (fs::path(dir) / kMapName).string();
  std::ifstream in(mapPath);
  if (!in) {
    Fail(error, mapPath + ": cannot be read");
    return std::nullopt;
  }
  HelpTopics help;
  help.dir_ = dir;
  std::set<int> seen;
  std::string line;
  int lineNumber = 0;
  bool hasIndex = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line == "\r" || line[0] == '#') continue;
    HelpTopic topic;
    if (!ParseLine(line, &topic)) {
      Fail(error, mapPath + ": line " + std::to_string(lineNumber) + " is not NUMBER<TAB>FILE<TAB>TITLE");
      return std::nullopt;
    }
    if (!seen.insert(topic.context).second) {
      Fail(error, mapPath + ": line " + std::to_string(lineNumber) + ": topic " +
                      std::to_string(topic.context) + " is given twice");
      return std::nullopt;
    }
    if (topic.context == kHelpIndexContext) {
      help.indexTopic_ = help.topics_.size();
      hasIndex = true;
    }
    help.topics_.push_back(std::move(topic));
  }
  if (!hasIndex) {
    Fail(error, mapPath + ": no index topic " + std::to_string(kHelpIndexContext));
    return std::nullopt;
  }
  return help;
}

const HelpTopic* HelpTopics::Find(int context) const {
  for (const HelpTopic& t : topics_)
    if (t.context == context) return &t;
  return nullptr;
}

const HelpTopic& HelpTopics::TopicFor(int context) const {
  const HelpTopic* t = Find(context);
  return t != nullptr ? *t : topics_[indexTopic_];
}

HelpTarget HelpTopics::TargetFor(int context) const {
  const HelpTopic* found = Find(context);
  const HelpTopic& t = found != nullptr ? *found : topics_[indexTopic_];
  return HelpTarget{PathOf(t), t.anchor, t.title, found == nullptr};
}

std::vector<HelpTopic> HelpTopics::IndexEntries() const {
  std::vector<HelpTopic> entries;
  std::set<std::pair<std::string, std::string>> places;
  for (const HelpTopic& t : topics_)
    if (places.insert({t.file, t.anchor}).second) entries.push_back(t);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HelpTopic& a, const HelpTopic& b) { return Lower(a.title) < Lower(b.title); });
  return entries;
}

std::string HelpTopics::PathOf(const HelpTopic& topic) const {
  return (fs::path(dir_) / topic.file).string();
}

std::vector<std::string> HelpDirCandidates(const std::string& programDir) {
  std::vector<std::string> dirs;
  if (const std::string env = Env("ORVANE_HELP_DIR"); !env.empty()) dirs.push_back(env);
  if (!programDir.empty()) {
    const fs::path program(programDir);
    dirs.push_back((program / "help").string());
    const fs::path dataDir(ORVANE_INSTALL_DATADIR);
    if (dataDir.is_relative())
      dirs.push_back((program / ".." / dataDir / "orvane" / "help").lexically_normal().string());
  }
  dirs.push_back(ORVANE_INSTALLED_HELP_DIR);
  dirs.push_back(ORVANE_SOURCE_HELP_DIR);
  return dirs;
}

std::string FindHelpDir(const std::string& programDir) {
  for (const std::string& dir : HelpDirCandidates(programDir)) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(dir) / kMapName, ec)) return dir;
  }
  return {};
}

}  // namespace orv
