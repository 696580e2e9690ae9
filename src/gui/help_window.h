#pragma once
// The help window: the index of the topics beside the page of one, with back
// and forward; and F1 in the program's dialogs, message boxes and menus.
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/help_topics.h"

class QListWidget;
class QUrl;
class QTextBrowser;
class QToolButton;

namespace orv::gui {

// The property (an int) that holds a window's help context: F1 in a dialog or
// message box shows the topic of the nearest window up the parents that has
// one; a window without it has context 0, the index.
inline constexpr char kHelpContextProperty[] = "orvaneHelpContext";

// The help context F1 in `widget` asks for: in a menu, the highlighted
// entry's command; otherwise the context of the widget or its nearest parent
// that has one.
int HelpContextOf(const QWidget* widget);

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(HelpTopics topics, QWidget* parent = nullptr);

  // Shows the page of the context's topic (the index for a number without
  // one) and brings the window to the front.
  void ShowTopic(int context);

  QTextBrowser* Browser() const { return browser_; }
  QListWidget* IndexList() const { return index_; }
  QToolButton* BackButton() const { return back_; }
  QToolButton* ForwardButton() const { return forward_; }

 private:
  void Open(const HelpTopic& topic);
  void MarkIndexEntry(const QUrl& shown);

  HelpTopics topics_;
  std::vector<HelpTopic> entries_;  // the rows of the index list
  QTextBrowser* browser_ = nullptr;
  QListWidget* index_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* forward_ = nullptr;
};

// Watches the program's key presses for F1 in a dialog, message box or menu
// and hands their context to `show`; F1 in the main window is its own.
class HelpKeyFilter : public QObject {
  Q_OBJECT

 public:
  explicit HelpKeyFilter(std::function<void(int context)> show, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(int)> show_;
};

}  // namespace orv::gui
