/*
 * Tests fill the script fields first, run code that talks to Services, then read the record
 * fields. Boxes, beeps, wait cursor changes, progress opening and closing, status clearing and
 * program starts share log, so their relative order can be checked. Status texts, percentages,
 * chooser requests and yields go to members of their own, so their order against log entries is
 * not kept.
 */
#pragma once
// A scripted stand-in for the front end: every call is logged, questions get
// prepared answers, choosers return prepared paths.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/services.h"

namespace orv::testing {

class RecordingServices : public Services {
 public:
  struct Box {
    MessageRequest request;
    Answer answer;
  };

  // Queued answers are used up from the front, one per box. With two queued, the third box gets
  // defaultAnswer.
  Answer MessageBox(const MessageRequest& r) override {
    Answer a = defaultAnswer;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    boxes.push_back({r, a});
    log.push_back("box " + std::to_string(r.number) + ": " + r.text);
    return a;
  }
  void Beep() override { log.push_back("beep"); }
  void SetWaitCursor(bool on) override {
    // Back at 0 once each wait cursor switched on has been switched off.
    waitDepth += on ? 1 : -1;
    log.push_back(on ? "wait on" : "wait off");
  }
  void YieldToOthers() override { ++yields; }
  void ShowStatus(std::string_view t) override {
    status = std::string(t);
    statusHistory.push_back(status);
  }
  void ClearStatus() override {
    // Only the current text goes; statusHistory keeps what was shown.
    status.clear();
    log.push_back("status cleared");
  }
  void OpenProgress(std::string_view caption) override {
    log.push_back("progress open " + std::string(caption));
  }
  void StepProgress(int percent) override { progressSteps.push_back(percent); }
  bool ProgressStopRequested() override {
    if (stopAfterQueries < 0) return false;
    // The test reads the count before lowering it. Starting from 2, two queries return false, the
    // third returns true and leaves -1, so later queries return false again.
    return stopAfterQueries-- == 0;
  }
  void CloseProgress() override { log.push_back("progress close"); }
  std::optional<std::string> ChooseOpenFile(const FileChooserRequest& r) override {
    choosers.push_back(r);
    return openAnswer;
  }
  std::optional<std::string> ChooseSaveFile(const FileChooserRequest& r) override {
    choosers.push_back(r);
    return saveAnswer;
  }
  bool PutClipboard(std::string_view format, std::span<const uint8_t> bytes) override {
    // Replaces earlier bytes of the same format and leaves other formats in place.
    clipboard[std::string(format)].assign(bytes.begin(), bytes.end());
    return true;
  }
  std::optional<std::vector<uint8_t>> GetClipboard(std::string_view format) override {
    const auto it = clipboard.find(std::string(format));
    if (it == clipboard.end()) return std::nullopt;
    return it->second;
  }
  void EmptyClipboard() override { clipboard.clear(); }
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = "start " + program;
    for (const std::string& a : args) line += " " + a;
    log.push_back(line);
    return startSucceeds;
  }

  // Message numbers of the boxes shown, in order.
  std::vector<int> Numbers() const {
    std::vector<int> n;
    for (const Box& b : boxes) n.push_back(b.request.number);
    return n;
  }

  // Script.
  std::deque<Answer> answers;
  Answer defaultAnswer = Answer::kOk;
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  int stopAfterQueries = -1;  // -1: never stop
  bool startSucceeds = true;

  // Record.
  std::vector<Box> boxes;
  std::vector<std::string> log;
  std::vector<std::string> statusHistory;
  std::string status;
  std::vector<int> progressSteps;
  std::vector<FileChooserRequest> choosers;
  std::map<std::string, std::vector<uint8_t>> clipboard;
  int waitDepth = 0;
  int yields = 0;
};

}  // namespace orv::testing
