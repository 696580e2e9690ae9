#pragma once
// The tool palette: twelve picture buttons in six rows of two. It paints
// the core's palette model (the pressed button, the greyed ones) and tells
// the window about a click; what a click means is the model's and the
// dispatcher's business.
#include <QWidget>
#include <array>
#include <functional>

#include "app/palette.h"

class QToolButton;

namespace orv::gui {

class PaletteWidget : public QWidget {
  Q_OBJECT

 public:
  // `notify` gets the notification code of a click the model takes.
  PaletteWidget(Palette& model, std::function<void(int code)> notify, QWidget* parent = nullptr);

  // Shows the model's pressed and greyed buttons.
  void Refresh();
  QToolButton* Button(int button) const { return buttons_.at(static_cast<size_t>(button)); }

 private:
  Palette& model_;
  std::function<void(int)> notify_;
  std::array<QToolButton*, kPaletteButtonCount> buttons_{};
};

// Where the button pictures are: beside an installed program, else in the
// source tree it was built from.
QString PaletteIconDirectory();

}  // namespace orv::gui
