#pragma once
// The central view: the design, its tool paths and the cutlines as the core
// computed them, fitted into the window, y up. (The full art window with its
// zoom, mouse selection and rulers replaces it.)
#include <QWidget>

#include "app/interaction.h"
#include "views/scene.h"

class QPainter;

namespace orv::gui {

// Paints `scene` fitted into `area` on a white ground.
void PaintScene(QPainter& painter, const Scene& scene, const QRect& area);

// The mouse cursor the view shows for the core's art-window cursor.
Qt::CursorShape ArtCursorShape(ArtCursor cursor);

class DesignView : public QWidget {
  Q_OBJECT

 public:
  explicit DesignView(QWidget* parent = nullptr);

  void SetScene(Scene scene);
  const Scene& CurrentScene() const { return scene_; }

  QSize sizeHint() const override { return {800, 560}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Scene scene_;
};

}  // namespace orv::gui
