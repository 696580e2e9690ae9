#pragma once
// The rulers above and left of the art window: they paint the ticks and
// numbers the core lays out for the view, and a mark across them where the
// mouse is. The mark is painted over the ticks on each paint, so moving it
// leaves nothing behind.
#include <QWidget>
#include <optional>

#include "views/art_view.h"
#include "views/rulers.h"

namespace orv::gui {

class RulerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit RulerWidget(RulerAxis axis, QWidget* parent = nullptr);

  RulerAxis Axis() const { return axis_; }
  // The view the ruler follows, the layout's display scale (world units per
  // logical unit) and the measuring system. Call again after every zoom,
  // scroll, relayout or change of the measuring system.
  void SetView(const ArtView& view, double worldPerLogical, bool metric);
  // The mark at a logical position on the ruler's axis; nullopt removes it.
  void SetMark(std::optional<int> logical);
  std::optional<int> Mark() const { return mark_; }

  // Across the axis: a line unit high or a character unit wide.
  int Thickness() const;
  // The ticks as painted at the present size and font.
  const RulerTicks& Ticks() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int Length() const;
  // The strip of the widget the mark at `logical` covers.
  QRect MarkStrip(int logical) const;

  RulerAxis axis_;
  ArtView view_;
  double worldPerLogical_ = 1;
  bool metric_ = false;
  std::optional<int> mark_;
  // Laid out again when the view, the size or the font changed.
  mutable RulerTicks ticks_;
  mutable QSize ticksSize_;
  mutable bool ticksStale_ = true;
};

// Both marks at the mouse's logical position, or both removed.
void MoveRulerMarks(RulerWidget& horizontal, RulerWidget& vertical, std::optional<LogicalPoint> at);

// The horizontal ruler directly above `artArea` and as wide as it, the
// vertical one directly left of it and as high; `artArea` in the rulers'
// parent's coordinates.
void PlaceRulers(RulerWidget& horizontal, RulerWidget& vertical, const QRect& artArea);

}  // namespace orv::gui
