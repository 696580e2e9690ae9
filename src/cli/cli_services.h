#pragma once
// The services on a terminal: boxes become lines on standard error, questions
// get the answer that abandons nothing silently (retry: No, save: Cancel),
// progress overwrites one line of a terminal.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/services.h"

namespace orv::cli {

class CliServices : public Services {
 public:
  // Progress is shown only when `showProgress` (a terminal, and not --quiet).
  CliServices(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}
  ~CliServices() override;

  Answer MessageBox(const MessageRequest& request) override;
  void Beep() override {}
  void SetWaitCursor(bool) override {}
  void YieldToOthers() override {}
  void ShowStatus(std::string_view text) override;
  void ClearStatus() override;
  void OpenProgress(std::string_view caption) override;
  void StepProgress(int percent) override;
  bool ProgressStopRequested() override { return false; }
  void CloseProgress() override;
  std::optional<std::string> ChooseOpenFile(const FileChooserRequest&) override { return openAnswer; }
  std::optional<std::string> ChooseSaveFile(const FileChooserRequest&) override { return saveAnswer; }
  bool PutClipboard(std::string_view format, std::span<const uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> GetClipboard(std::string_view format) override;
  void EmptyClipboard() override { clipboard_.clear(); }
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    return SpawnProgram(program, args);
  }

  // What the choosers answer: a command names its files on the command line.
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;

 private:
  std::ostream& err_;
  bool showProgress_;
  bool statusShown_ = false;
  std::string progressCaption_;
  std::map<std::string, std::vector<uint8_t>, std::less<>> clipboard_;
};

}  // namespace orv::cli
