#pragma once
// The core's services on Qt: message boxes, the status line, the progress box
// with its Stop button, the wait cursor, file choosers and the clipboard.
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>

#include "base/services.h"
#include "status_line.h"

class QWidget;

namespace orv::gui {

// The clipboard format of `format` ("RJFFORMAT") as a MIME type of our own,
// so that copy and paste work between two running copies of the program.
QString ClipboardMimeType(std::string_view format);

class QtServices : public Services {
 public:
  QtServices() = default;
  ~QtServices() override;

  // The window the boxes and choosers belong to, and the status line they
  // write to; either may be missing (before the main window exists).
  void SetWindow(QWidget* window) { window_ = window; }
  void SetStatusLine(StatusLine* line) { statusLine_ = line; }

  Answer MessageBox(const MessageRequest& request) override;
  void Beep() override;
  void SetWaitCursor(bool on) override;
  void YieldToOthers() override;

  void ShowStatus(std::string_view text) override;
  void ClearStatus() override;

  void OpenProgress(std::string_view caption) override;
  void StepProgress(int percent) override;
  bool ProgressStopRequested() override;
  void CloseProgress() override;

  std::optional<std::string> ChooseOpenFile(const FileChooserRequest& request) override;
  std::optional<std::string> ChooseSaveFile(const FileChooserRequest& request) override;

  bool PutClipboard(std::string_view format, std::span<const uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> GetClipboard(std::string_view format) override;
  void EmptyClipboard() override;

  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;

 private:
  std::optional<std::string> Choose(const FileChooserRequest& request, bool save);
  // Lets the window repaint and the Stop button be pressed, now and then.
  void KeepResponsive();

  QPointer<QWidget> window_;
  QPointer<StatusLine> statusLine_;
  QPointer<QProgressDialog> progress_;
  // Set by the Stop button; read by the work, which may ask from a worker thread.
  std::atomic<bool> stopRequested_{false};
  QElapsedTimer sinceEvents_;
  QElapsedTimer sinceYield_;
  QElapsedTimer sinceStatus_;
  int waitDepth_ = 0;
};

}  // namespace orv::gui
