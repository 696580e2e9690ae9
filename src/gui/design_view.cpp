#include "design_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace orv::gui {

namespace {

QColor ColourOf(uint32_t packed) {
  return QColor(static_cast<int>(packed & 0xFFu), static_cast<int>((packed >> 8) & 0xFFu),
                static_cast<int>((packed >> 16) & 0xFFu));
}

QPainterPath PathOf(const SceneRecord& r) {
  QPainterPath path;
  size_t at = 0;
  for (const SceneRecord::Op op : r.ops) {
    const size_t need = op == SceneRecord::kCubic ? 3 : 1;
    if (at + need > r.points.size()) break;
    const ScenePoint* p = &r.points[at];
    switch (op) {
      case SceneRecord::kMove:
        path.moveTo(p[0].x, p[0].y);
        break;
      case SceneRecord::kLine:
        path.lineTo(p[0].x, p[0].y);
        break;
      case SceneRecord::kCubic:
        path.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
    }
    at += need;
  }
  return path;
}

}  // namespace

void PaintScene(QPainter& painter, const Scene& scene, const QRect& area) {
  painter.fillRect(area, Qt::white);
  if (scene.bounds.Empty() || area.width() < 4 || area.height() < 4) return;
  const Bounds& b = scene.bounds;
  const double w = std::max(b.maxX - b.minX, 1.0), h = std::max(b.maxY - b.minY, 1.0);
  const double margin = std::max({w, h, 1000.0}) * 0.02;
  const double scale = std::min(area.width() / (w + 2 * margin), area.height() / (h + 2 * margin));
  const double cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Job coordinates have y up; the screen's go down.
  QTransform t;
  t.translate(area.center().x() + 0.5, area.center().y() + 0.5);
  t.scale(scale, -scale);
  t.translate(-cx, -cy);
  painter.setTransform(t, true);
  painter.setBrush(Qt::NoBrush);
  for (const SceneRecord& r : scene.records) {
    QPen pen(ColourOf(r.colour), r.selected ? 2.0 : 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawPath(PathOf(r));
  }
  for (const SceneLine& l : scene.cutlines) {
    QPen pen(ColourOf(l.colour), 1.0, Qt::DashLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLine(QPointF(l.from.x, l.from.y), QPointF(l.to.x, l.to.y));
  }
  painter.restore();
}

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

DesignView::DesignView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DesignView::SetScene(Scene scene) {
  scene_ = std::move(scene);
  update();
}

void DesignView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintScene(p, scene_, rect());
}

}  // namespace orv::gui
