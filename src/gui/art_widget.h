#pragma once
// The art window: the core's paint pass draws the records into a picture
// that is kept between paints (the design changes rarely); the marks of the
// pass (markers, cutlines, panel numbers) and what the tools show while the
// mouse moves (rubber bands, the cutline being placed, the move feedback)
// are drawn above that picture at every paint, so nothing is left behind.
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "app/interaction.h"
#include "views/art_paint.h"

namespace orv {
struct Session;
}

namespace orv::gui {

// The mouse cursor the art window shows for the core's art-window cursor.
Qt::CursorShape ArtCursorShape(ArtCursor cursor);

// What the tools draw over the picture; they set it anew as the mouse moves.
struct ArtOverlay {
  // A dotted rectangle between two corners, logical units: the zoom or
  // selection band.
  std::optional<std::pair<LogicalPoint, LogicalPoint>> band;
  // Marks drawn as they are: the cutline being placed or dragged (CutlineArtMark).
  std::vector<ArtMark> marks;
  // The move feedback: the selected outlines where they would go, logical units.
  std::vector<std::vector<LogicalPoint>> feedback;
  uint32_t feedbackColour = 0;
};

// The core's paint pass into `picture`, which holds the drawing area at
// picture.width() / view.viewportWidth image pixels a pixel, clipped to
// `damaged` (pixels of the view). The marks the pass hands over are appended
// to `marks`.
PaintOutcome PaintIntoImage(QImage& picture, Session& session, const ArtView& view, const DeviceRect& damaged,
                            std::vector<ArtMark>& marks, const PaintHooks& hooks = {});

class ArtWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ArtWidget(Session& session, QWidget* parent = nullptr);

  // After a command: `whole` draws the picture anew; the session's paint
  // switches ask for a full, zoom or partial repaint. Paints at once.
  void Refresh(bool whole);
  // Part of the drawing area (pixels of the view) to be drawn anew.
  void InvalidateArea(const QRect& area);
  // What the tools show above the picture; repaints the window only.
  void SetOverlay(ArtOverlay overlay);
  const ArtOverlay& Overlay() const { return overlay_; }

  const ArtView& View() const { return view_; }
  // The records as last painted, in image pixels (device pixels of the screen).
  const QImage& Picture() const { return picture_; }
  // The marks of the last pass that drew them.
  const std::vector<ArtMark>& Marks() const { return marks_; }

  QSize sizeHint() const override { return {800, 560}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ArtView FitView() const;
  bool PaintPending() const;
  // Carries out what is pending into the picture; `mayYield` lets a long
  // paint handle events (and Escape) now and then, which a paint event may not.
  void Render(bool mayYield);
  void Pass(const DeviceRect& damaged, bool mayYield);
  bool TakeEscape();

  Session& session_;
  ArtView view_;
  QImage picture_;
  bool whole_ = true;  // the picture is to be drawn anew
  QRect dirty_;        // else this part of it, pixels of the view
  bool rendering_ = false;
  QElapsedTimer sinceYield_;
  std::vector<ArtMark> marks_;
  ArtOverlay overlay_;
};

}  // namespace orv::gui
