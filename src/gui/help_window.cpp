#include "help_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/services.h"
#include "base/string_table.h"

namespace orv::gui {

namespace {

QUrl PageUrl(const HelpTopics& topics, const HelpTopic& topic) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(topics.PathOf(topic)));
  if (!topic.anchor.empty()) url.setFragment(QString::fromStdString(topic.anchor));
  return url;
}

}  // namespace

int HelpContextOf(const QWidget* widget) {
  if (!widget) return 0;
  if (const auto* menu = qobject_cast<const QMenu*>(widget->window())) {
    if (const QAction* entry = menu->activeAction(); entry && entry->data().toInt() > 0)
      return entry->data().toInt();
  }
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant context = w->property(kHelpContextProperty);
    if (context.isValid()) return context.toInt();
  }
  return 0;
}

HelpWindow::HelpWindow(HelpTopics topics, QWidget* parent)
    : QWidget(parent, Qt::Window), topics_(std::move(topics)), entries_(topics_.IndexEntries()) {
  setWindowTitle(QString::fromUtf8(StringById(kProgramNameString)) + QStringLiteral(" Help"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  back_ = new QToolButton(this);
  back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  back_->setToolTip(QStringLiteral("Back (Alt+Left)"));
  back_->setEnabled(false);
  forward_ = new QToolButton(this);
  forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  forward_->setToolTip(QStringLiteral("Forward (Alt+Right)"));
  forward_->setEnabled(false);
  bar->addWidget(back_);
  bar->addWidget(forward_);
  bar->addStretch(1);
  layout->addLayout(bar);

  auto* split = new QSplitter(this);
  index_ = new QListWidget(split);
  for (const HelpTopic& t : entries_) index_->addItem(QString::fromStdString(t.title));
  browser_ = new QTextBrowser(split);
  browser_->setOpenExternalLinks(true);
  split->addWidget(index_);
  split->addWidget(browser_);
  split->setStretchFactor(1, 1);
  split->setSizes({300, 600});  // wide enough for the message titles
  layout->addWidget(split, 1);
  resize(920, 640);

  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::MarkIndexEntry);
  const auto openRow = [this](QListWidgetItem* item) {
    const int row = index_->row(item);
    if (row >= 0 && static_cast<size_t>(row) < entries_.size()) Open(entries_[static_cast<size_t>(row)]);
  };
  connect(index_, &QListWidget::itemActivated, this, openRow);
  connect(index_, &QListWidget::itemClicked, this, openRow);
}

void HelpWindow::ShowTopic(int context) {
  Open(topics_.TopicFor(context));
  show();
  raise();
  activateWindow();
}

void HelpWindow::Open(const HelpTopic& topic) {
  const QUrl url = PageUrl(topics_, topic);
  // The same page again moves to its place without a second history entry.
  if (url == browser_->source()) {
    if (!topic.anchor.empty()) browser_->scrollToAnchor(QString::fromStdString(topic.anchor));
    return;
  }
  browser_->setSource(url);
}

// The index row of the page shown, when it has one.
// The signal comes before the browser's source() has changed.
void HelpWindow::MarkIndexEntry(const QUrl& shown) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (PageUrl(topics_, entries_[i]) == shown) {
      const QSignalBlocker quiet(index_);
      index_->setCurrentRow(static_cast<int>(i));
      return;
    }
  }
  index_->setCurrentRow(-1);
}

HelpKeyFilter::HelpKeyFilter(std::function<void(int context)> show, QObject* parent)
    : QObject(parent), show_(std::move(show)) {}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  const QWidget* top = widget->window();
  if (!qobject_cast<const QDialog*>(top) && !qobject_cast<const QMenu*>(top)) return false;
  if (show_) show_(HelpContextOf(widget));
  return true;
}

}  // namespace orv::gui
