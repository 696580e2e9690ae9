/*
 * Paints one ruler, horizontal or vertical, from ticks that LayoutRuler computes. SetView only
 * stores the view and marks the cached ticks stale; Ticks lays them out again when next asked,
 * which is normally during painting. The mouse mark is kept apart from that cache, so moving it
 * repaints two narrow strips and needs no new layout. The free functions at the end treat the two
 * rulers of an art window as a pair.
 */
#include "ruler_widget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orv::gui {

RulerWidget::RulerWidget(RulerAxis axis, QWidget* parent) : QWidget(parent), axis_(axis) {
  // The ruler stretches along its axis and keeps the thickness from sizeHint across it.
  if (axis_ == RulerAxis::kHorizontal)
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  else
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // Every paint fills its whole area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void RulerWidget::SetView(const ArtView& view, double worldPerLogical, bool metric) {
  // A call that changes nothing costs neither a layout nor a repaint.
  if (view.view == view_.view && view.pixelInches == view_.pixelInches &&
      worldPerLogical == worldPerLogical_ && metric == metric_)
    return;
  view_ = view;
  worldPerLogical_ = worldPerLogical;
  metric_ = metric;
  ticksStale_ = true;
  update();
}

void RulerWidget::SetMark(std::optional<int> logical) {
  if (logical == mark_) return;
  // Only the strips of the old and the new mark are painted again.
  if (mark_) update(MarkStrip(*mark_));
  // The old strip has to be requested before this assignment, since its place is worked out from
  // the old mark.
  mark_ = logical;
  if (mark_) update(MarkStrip(*mark_));
}

int RulerWidget::Length() const { return axis_ == RulerAxis::kHorizontal ? width() : height(); }

int RulerWidget::Thickness() const {
  const QFontMetrics m = fontMetrics();
  // A font may report negative leading, which counts as none here and in paintEvent.
  const RulerThickness t = MeasureRulerThickness(m.averageCharWidth(), std::max(0, m.leading()), m.height());
  return axis_ == RulerAxis::kHorizontal ? t.horizontalHeight : t.verticalWidth;
}

const RulerTicks& RulerWidget::Ticks() const {
  // Comparing the size here makes a resize handler unnecessary. The returned reference is to the
  // cache, so its contents change with the next layout.
  if (ticksStale_ || ticksSize_ != size()) {
    const QFontMetrics m = fontMetrics();
    RulerFrame frame;
    // minimumSizeHint allows a length of 0, but the layout is given at least 1.
    frame.length = std::max(1, Length());
    frame.thickness = axis_ == RulerAxis::kHorizontal ? height() : width();
    frame.textHeight = m.height();
    frame.textWidth = [m](std::string_view t) {
      return m.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    };
    ticks_ = LayoutRuler(view_, axis_, metric_, worldPerLogical_, frame);
    ticksSize_ = size();
    ticksStale_ = false;
  }
  return ticks_;
}

QSize RulerWidget::sizeHint() const {
  return axis_ == RulerAxis::kHorizontal ? QSize(200, Thickness()) : QSize(Thickness(), 200);
}

QSize RulerWidget::minimumSizeHint() const {
  return axis_ == RulerAxis::kHorizontal ? QSize(0, Thickness()) : QSize(Thickness(), 0);
}

QRect RulerWidget::MarkStrip(int logical) const {
  // The mark can start between pixels and so touch two of them. At 10.6 it covers parts of pixels
  // 10 and 11, and the strip spans 9 to 11. Rounding down keeps this true for negative positions
  // too.
  const int at = static_cast<int>(std::floor(RulerPixel(view_, axis_, Length(), logical)));
  return axis_ == RulerAxis::kHorizontal ? QRect(at - 1, 0, 3, height()) : QRect(0, at - 1, width(), 3);
}

void RulerWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // A new font need not change the widget's size, so Ticks would not notice it without this
    // flag.
    ticksStale_ = true;
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

// The order of painting counts: the white ground, ticks, numbers, the unit's name over whatever
// reached its corner, and the mark last.
void RulerWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setClipRegion(event->region());
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  const QFontMetrics m = fontMetrics();
  const RulerTicks& t = Ticks();
  const bool horizontal = axis_ == RulerAxis::kHorizontal;
  const double w = width(), h = height();

  // Ticks rise from the lower edge, or run in from the right edge.
  for (const RulerTick& k : t.ticks) {
    // A tick's height is a fraction of the ruler's thickness: 0.25 on a ruler 40 high gives a line
    // from 30 down to 40.
    if (horizontal)
      p.fillRect(QRectF(k.pixel, h - k.height * h, 1, k.height * h), Qt::black);
    else
      p.fillRect(QRectF(w - k.height * w, k.pixel, k.height * w, 1), Qt::black);
  }
  // Numbers end at their tick, or lie below it at the left edge.
  for (const RulerNumber& n : t.numbers) {
    const QString text = QString::fromStdString(n.text);
    // With a tick at 100 and a text 20 wide, the text starts at 79 and ends one pixel before the
    // tick. drawText takes the baseline, hence the added ascent.
    if (horizontal)
      p.drawText(QPointF(n.pixel - m.horizontalAdvance(text) - 1, m.ascent()), text);
    else
      p.drawText(QPointF(1, n.pixel + std::max(0, m.leading()) + m.ascent()), text);
  }
  // The unit's name on its own ground, at the left end or at the bottom.
  const QString unit = QString::fromStdString(t.unitName);
  const QRect unitBox = horizontal
                            ? QRect(0, 0, m.horizontalAdvance(unit) + 2, m.height())
                            : QRect(0, height() - m.height(), m.horizontalAdvance(unit) + 2, m.height());
  p.fillRect(unitBox, Qt::white);
  p.drawText(unitBox.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, unit);

  // The mark inverts what lies under it, as a line across the ruler.
  if (mark_) {
    // Uses the same RulerPixel position as MarkStrip, so the strip repainted later covers this
    // line. Difference with white turns white to black and black to white; the mode stays set on
    // the painter, so ordinary drawing must come before it.
    const double at = RulerPixel(view_, axis_, Length(), *mark_);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(horizontal ? QRectF(at, 0, 1, h) : QRectF(0, at, w, 1), Qt::white);
  }
}

void MoveRulerMarks(RulerWidget& horizontal, RulerWidget& vertical, std::optional<LogicalPoint> at) {
  horizontal.SetMark(at ? std::optional<int>(at->x) : std::nullopt);
  vertical.SetMark(at ? std::optional<int>(at->y) : std::nullopt);
}

// With the art area at (30, 20), a height of 16 and a width of 24, the rulers start at (30, 4) and
// (6, 20). The parent needs that much room above and to the left. Thickness depends on the font,
// so a font change calls for placing them again.
void PlaceRulers(RulerWidget& horizontal, RulerWidget& vertical, const QRect& artArea) {
  const int high = horizontal.Thickness(), wide = vertical.Thickness();
  horizontal.setGeometry(artArea.left(), artArea.top() - high, artArea.width(), high);
  vertical.setGeometry(artArea.left() - wide, artArea.top(), wide, artArea.height());
}

}  // namespace orv::gui
