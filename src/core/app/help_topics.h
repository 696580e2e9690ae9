#pragma once
// The help: pages of HTML in one folder and the map from help context numbers
// (menu commands, dialogs, message numbers, parts of the window) to them. The
// map, topics.tsv, is the one place a number meets a file; a front end shows
// the file of TargetFor(context) and lists IndexEntries().
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The page the help shows for a number that has none of its own.
inline constexpr int kHelpIndexContext = 118;

struct HelpTopic {
  int context = 0;
  std::string file;    // a page of the help folder, "messages.html"
  std::string anchor;  // the place in the page ("m838"), empty for its top
  std::string title;
};

// What to show for a context number.
struct HelpTarget {
  std::string path;    // the page's full path
  std::string anchor;  // empty for the top of the page
  std::string title;
  bool fellBack = false;  // the number has no topic: this is the index
};

class HelpTopics {
 public:
  // Reads dir/topics.tsv: lines of NUMBER<TAB>FILE[#ANCHOR]<TAB>TITLE, with
  // "#" comments and blank lines. Fails (nullopt, with the file and line in
  // *error) on an unreadable map, a malformed line, a number given twice or a
  // map without the index topic.
  static std::optional<HelpTopics> Load(const std::string& dir, std::string* error);

  const std::string& Dir() const { return dir_; }
  // Every topic in the map's order.
  const std::vector<HelpTopic>& Topics() const { return topics_; }

  // The topic of a context number, or nullptr when it has none.
  const HelpTopic* Find(int context) const;
  // The topic of a context number; a number without one gets the index
  // (kHelpIndexContext), and so does context 0 (a window without a topic).
  const HelpTopic& TopicFor(int context) const;
  // TopicFor with the page's path, and whether it fell back to the index.
  HelpTarget TargetFor(int context) const;

  // The index: one entry per page and anchor (the first number that names
  // it), ordered by title ignoring letter case.
  std::vector<HelpTopic> IndexEntries() const;

  // The full path of a topic's page.
  std::string PathOf(const HelpTopic& topic) const;

 private:
  std::string dir_;
  std::vector<HelpTopic> topics_;
  size_t indexTopic_ = 0;
};

// The folders the help is looked for in, in order: $ORVANE_HELP_DIR (when set
// and not empty); "help" beside the program; the installed data folder
// relative to the program (bin/../share/orvane/help); the installed data
// folder of this build's install prefix; the source tree's resources/help (a
// program run from its build tree).
std::vector<std::string> HelpDirCandidates(const std::string& programDir);

// The first of HelpDirCandidates that holds a topics.tsv, or "" when none does.
std::string FindHelpDir(const std::string& programDir);

}  // namespace orv
