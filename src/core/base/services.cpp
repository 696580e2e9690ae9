#include "base/services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <utility>

#include "base/string_table.h"

extern char** environ;

namespace orv {

namespace {
constexpr int kSavePreferenceCaption = 825;
}

Answer ShowMessage(Services& services, int captionNumber, int textNumber, MessageStyle style,
                   std::string details) {
  MessageRequest r;
  r.caption = StringById(captionNumber != 0 ? captionNumber : kProgramNameString);
  r.text = textNumber > 0 ? std::string(StringById(textNumber)) : services.messageBuffer;
  r.style = style;
  r.number = textNumber > 0 ? textNumber : -textNumber;
  r.helpContext = r.number;
  r.details = std::move(details);
  return services.MessageBox(r);
}

Answer ShowText(Services& services, const std::string& caption, const std::string& text, MessageStyle style) {
  MessageRequest r;
  r.caption = caption;
  r.text = text;
  r.style = style;
  return services.MessageBox(r);
}

bool AskPreference(Services& services, int textNumber) {
  const MessageStyle style{Buttons::kOkCancel, Icon::kQuestion, true};
  return ShowMessage(services, kSavePreferenceCaption, textNumber, style) != Answer::kCancel;
}

bool SpawnProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Not waited for: the started program runs on its own. Those started
  // earlier that have ended are collected here, so that a long session does
  // not keep them as zombies; other children of the process are not touched.
  static std::vector<pid_t> started;
  std::erase_if(started, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  started.push_back(pid);
  return true;
}

}  // namespace orv
