#include "status_line.h"

#include <QPainter>
#include <QStyle>

namespace orv::gui {

namespace {
constexpr int kBorder = 1;
constexpr int kInset = 4;
}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The whole line is painted each time: nothing of a longer text shown
  // before can stay behind a shorter one.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize StatusLine::sizeHint() const {
  const QFontMetrics m = fontMetrics();
  return {100, 2 * kBorder + m.leading() + m.height() + 2};
}

void StatusLine::ShowText(const QString& text) {
  text_ = text;
  // Drawn now: the work that shows it holds the event loop until it ends.
  if (isVisible()) repaint();
}

void StatusLine::ShowTextLater(const QString& text) {
  text_ = text;
  update();
}

void StatusLine::Clear() {
  text_.clear();
  if (isVisible()) repaint();
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  p.drawText(rect().adjusted(kBorder + kInset, kBorder, -kBorder, -kBorder), Qt::AlignLeft | Qt::AlignVCenter,
             text_);
}

}  // namespace orv::gui
