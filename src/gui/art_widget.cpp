#include "art_widget.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "app/session.h"

namespace orv::gui {

namespace {

// A long paint handles the window system's events this often.
constexpr qint64 kYieldIntervalMs = 50;

QColor ColourOf(uint32_t packed) {
  return QColor(static_cast<int>(packed & 0xFFu), static_cast<int>((packed >> 8) & 0xFFu),
                static_cast<int>((packed >> 16) & 0xFFu));
}

QRect QRectOf(const DeviceRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }
DeviceRect DeviceRectOf(const QRect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

// The mapping of the view (LogicalToDevice) as a transform, times `scale`
// image pixels a pixel.
QTransform MappingOf(const ArtView& v, double scale) {
  const double k = scale / LogicalPerPixel(v);
  return QTransform(k, 0, 0, -k, -v.view.originX * k, v.viewportHeight * scale + v.view.originY * k);
}

// One-pixel pens: on a high-density screen as wide as a pixel of the view.
QPen HairPen(uint32_t colour, double scale) {
  QPen pen(ColourOf(colour), scale < 1.5 ? 0 : std::round(scale));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

class ImageCanvas : public ArtCanvas {
 public:
  ImageCanvas(QPainter& painter, double scale, std::vector<ArtMark>& marks)
      : painter_(painter), scale_(scale), marks_(marks) {}

  void SetPen(uint32_t colour) override { painter_.setPen(HairPen(colour, scale_)); }
  void Polyline(std::span<const LogicalPoint> points) override {
    line_.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) line_[i] = QPoint(points[i].x, points[i].y);
    painter_.drawPolyline(line_.data(), static_cast<int>(line_.size()));
  }
  void Mark(const ArtMark& mark) override { marks_.push_back(mark); }
  PixelPoint TextBox(std::string_view text) override {
    const QFontMetrics metrics(QGuiApplication::font());
    return {metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
            metrics.height()};
  }

 private:
  QPainter& painter_;
  const double scale_;
  std::vector<ArtMark>& marks_;
  std::vector<QPoint> line_;
};

// While a long paint handles events, the user's input waits for no one: it
// is dropped, so that no command starts in the middle of the paint, and an
// Escape among it stops the list being drawn.
class InputDuringPaint : public QObject {
 public:
  InputDuringPaint() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDuringPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDuringPaint(const InputDuringPaint&) = delete;
  InputDuringPaint& operator=(const InputDuringPaint&) = delete;
  bool escape = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        event->accept();  // taken here: no shortcut fires
        return true;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) escape = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
};

void DrawMark(QPainter& p, const ArtMark& m) {
  if (m.kind == ArtMark::kPanelNumber) {
    const QFontMetrics metrics(QGuiApplication::font());
    const QString text = QString::fromStdString(m.text);
    p.setFont(QGuiApplication::font());
    p.setPen(ColourOf(m.colour));
    // The text's box stands on the point.
    p.drawText(QPoint(m.at.x, m.at.y - metrics.descent()), text);
    return;
  }
  p.setPen(HairPen(m.colour, 1));
  for (const std::vector<PixelPoint>& stroke : m.strokes) {
    QPolygon line;
    for (const PixelPoint& q : stroke) line << QPoint(q.x, q.y);
    p.drawPolyline(line);
  }
}

}  // namespace

Qt::CursorShape ArtCursorShape(ArtCursor cursor) {
  switch (cursor) {
    case ArtCursor::kZoom:
      return Qt::CrossCursor;
    case ArtCursor::kCutline:
      return Qt::SplitVCursor;
    case ArtCursor::kMove:
      return Qt::SizeAllCursor;
    case ArtCursor::kMoveCutline:
      return Qt::SizeVerCursor;
    case ArtCursor::kArrow:
    case ArtCursor::kPointerSelect:
      break;
  }
  return Qt::ArrowCursor;
}

PaintOutcome PaintIntoImage(QImage& picture, Session& session, const ArtView& view, const DeviceRect& damaged,
                            std::vector<ArtMark>& marks, const PaintHooks& hooks) {
  const double scale = static_cast<double>(picture.width()) / std::max(1, view.viewportWidth);
  QPainter painter(&picture);
  const QRect area = QRectOf(damaged);
  painter.setClipRect(QRect(
      static_cast<int>(std::floor(area.left() * scale)), static_cast<int>(std::floor(area.top() * scale)),
      static_cast<int>(std::ceil(area.width() * scale)), static_cast<int>(std::ceil(area.height() * scale))));
  painter.setTransform(MappingOf(view, scale));
  ImageCanvas canvas(painter, scale, marks);
  return PaintArtScene(session.doc, session, view, session.shell.paint, session.shell.moveDrag.phase, damaged,
                       canvas, hooks);
}

ArtWidget::ArtWidget(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The whole widget is the drawing area, showing the job layout's display
// rectangle; the pixel size and pixel inches follow the mapping.
ArtView ArtWidget::FitView() const {
  ArtView v = view_;
  const JobLayout& l = session_.doc.layout;
  v.view = {l.displayOriginX, l.displayOriginY, std::max<int16_t>(l.displayExtentX, 1),
            std::max<int16_t>(l.displayExtentY, 1)};
  v.viewportWidth = std::max(1, width());
  v.viewportHeight = std::max(1, height());
  const double w = v.view.extentX / static_cast<double>(v.viewportWidth) + 0.5;
  const double h = v.view.extentY / static_cast<double>(v.viewportHeight) + 0.5;
  v.pixelSize = std::max(1, static_cast<int>(std::max(w, h)));
  v.pixelInches = (w + h) * 0.001 * 0.5;
  return v;
}

void ArtWidget::Refresh(bool whole) {
  if (whole) whole_ = true;
  Render(true);
  update();
}

void ArtWidget::InvalidateArea(const QRect& area) {
  dirty_ |= area;
  update(area);
}

void ArtWidget::SetOverlay(ArtOverlay overlay) {
  overlay_ = std::move(overlay);
  update();
}

bool ArtWidget::PaintPending() const {
  const PaintSwitches& sw = session_.shell.paint;
  return whole_ || !dirty_.isEmpty() || sw.fullRepaint || sw.zoomRepaint || sw.partialRepaint;
}

void ArtWidget::Render(bool mayYield) {
  if (rendering_) return;
  const ArtView fitted = FitView();
  const qreal dpr = devicePixelRatioF();
  const QSize size(static_cast<int>(std::lround(fitted.viewportWidth * dpr)),
                   static_cast<int>(std::lround(fitted.viewportHeight * dpr)));
  if (picture_.size() != size || !(fitted.view == view_.view)) {
    picture_ = QImage(size, QImage::Format_RGB32);
    whole_ = true;
  }
  view_ = fitted;
  if (!PaintPending()) return;
  rendering_ = true;
  sinceYield_.start();
  PaintSwitches& sw = session_.shell.paint;
  const DeviceRect all{0, 0, view_.viewportWidth - 1, view_.viewportHeight - 1};
  if (whole_ || sw.fullRepaint || sw.zoomRepaint) {
    // Only changed records drawn on a white picture would lose the others.
    whole_ = sw.partialRepaint = false;
    dirty_ = QRect();
    picture_.fill(Qt::white);
    Pass(all, mayYield);
  } else {
    // The changed records first: the area pass below then draws over them.
    if (sw.partialRepaint) Pass(all, mayYield);
    const QRect area = dirty_ & QRectOf(all);
    dirty_ = QRect();
    if (!area.isEmpty()) {
      QPainter white(&picture_);
      white.fillRect(QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr),
                     Qt::white);
      white.end();
      Pass(DeviceRectOf(area), mayYield);
    }
  }
  rendering_ = false;
}

void ArtWidget::Pass(const DeviceRect& damaged, bool mayYield) {
  PaintHooks hooks;
  if (mayYield) hooks.takeEscape = [this] { return TakeEscape(); };
  const bool marksDrawn =
      !session_.shell.paint.partialRepaint && session_.shell.moveDrag.phase != MovePhase::kDragging;
  std::vector<ArtMark> marks;
  const PaintOutcome out = PaintIntoImage(picture_, session_, view_, damaged, marks, hooks);
  if (out.failed) {
    // Painted anew once this paint is over.
    dirty_ |= QRectOf(out.again);
    update();
  } else if (marksDrawn) {
    marks_ = std::move(marks);
  }
}

bool ArtWidget::TakeEscape() {
  if (sinceYield_.elapsed() < kYieldIntervalMs) return false;
  InputDuringPaint input;
  QCoreApplication::processEvents();
  sinceYield_.start();
  return input.escape;
}

void ArtWidget::paintEvent(QPaintEvent*) {
  Render(false);
  QPainter p(this);
  const QRect area(0, 0, view_.viewportWidth, view_.viewportHeight);
  if (!area.contains(rect())) p.fillRect(rect(), Qt::white);
  p.drawImage(QRectF(area), picture_, QRectF(picture_.rect()));
  for (const ArtMark& m : marks_) DrawMark(p, m);
  for (const ArtMark& m : overlay_.marks) DrawMark(p, m);
  if (!overlay_.feedback.empty() || overlay_.band) {
    p.setTransform(MappingOf(view_, 1));
    p.setPen(HairPen(overlay_.feedbackColour, 1));
    for (const std::vector<LogicalPoint>& line : overlay_.feedback) {
      QPolygon polygon;
      for (const LogicalPoint& q : line) polygon << QPoint(q.x, q.y);
      p.drawPolyline(polygon);
    }
    if (overlay_.band) {
      QPen dotted(Qt::black, 0, Qt::DotLine);
      p.setPen(dotted);
      const auto& [a, b] = *overlay_.band;
      p.drawRect(QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                       QPoint(std::max(a.x, b.x), std::max(a.y, b.y))));
    }
  }
}

void ArtWidget::resizeEvent(QResizeEvent* event) {
  whole_ = true;
  QWidget::resizeEvent(event);
}

}  // namespace orv::gui
