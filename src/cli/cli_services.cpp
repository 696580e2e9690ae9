#include "cli_services.h"

#include <algorithm>

#include "base/string_table.h"
#include "cli_app.h"

namespace orv::cli {

namespace {

// Boxes use CR LF inside texts; a terminal wants plain line ends.
std::string PlainLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

CliServices::~CliServices() { ClearStatus(); }

Answer CliServices::MessageBox(const MessageRequest& request) {
  ClearStatus();
  std::string text = PlainLines(request.text);
  // Boxes with their own caption (not the program's name) keep it as a prefix.
  if (!request.caption.empty() && request.caption != StringById(kProgramNameString))
    text = request.caption + ": " + text;
  // Which file and why end the message's first line, where a script finds them.
  if (!request.details.empty()) text.insert(std::min(text.find('\n'), text.size()), ": " + request.details);
  PrintMessage(err_, request.number, text);
  switch (request.style.buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kOkCancel:
      return Answer::kCancel;
    case Buttons::kYesNo:
      return Answer::kNo;
    case Buttons::kYesNoCancel:
      return Answer::kCancel;
  }
  return Answer::kCancel;
}

void CliServices::ShowStatus(std::string_view text) {
  if (!showProgress_) return;
  err_ << '\r' << text << "\x1b[K" << std::flush;
  statusShown_ = true;
}

void CliServices::ClearStatus() {
  if (!statusShown_) return;
  err_ << "\r\x1b[K" << std::flush;
  statusShown_ = false;
}

void CliServices::OpenProgress(std::string_view caption) {
  progressCaption_ = std::string(caption);
  ShowStatus(progressCaption_);
}

void CliServices::StepProgress(int percent) {
  ShowStatus(progressCaption_ + " " + std::to_string(percent) + "%");
}

void CliServices::CloseProgress() {
  ClearStatus();
  progressCaption_.clear();
}

bool CliServices::PutClipboard(std::string_view format, std::span<const uint8_t> bytes) {
  clipboard_[std::string(format)].assign(bytes.begin(), bytes.end());
  return true;
}

std::optional<std::vector<uint8_t>> CliServices::GetClipboard(std::string_view format) {
  const auto it = clipboard_.find(format);
  if (it == clipboard_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orv::cli
