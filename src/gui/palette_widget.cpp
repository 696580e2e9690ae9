#include "palette_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

#include "app/menu_table.h"

#ifndef ORVANE_ICON_DIR
#define ORVANE_ICON_DIR ""
#endif

namespace orv::gui {

namespace {
constexpr int kIconSize = 24;
}

QString PaletteIconDirectory() {
  const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane/icons");
  if (QFileInfo(installed).isDir()) return QDir(installed).canonicalPath();
  return QStringLiteral(ORVANE_ICON_DIR);
}

PaletteWidget::PaletteWidget(Palette& model, std::function<void(int)> notify, QWidget* parent)
    : QWidget(parent), model_(model), notify_(std::move(notify)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(1);
  const QString icons = PaletteIconDirectory();
  for (int b = 0; b < kPaletteButtonCount; ++b) {
    auto* button = new QToolButton(this);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setIconSize(QSize(kIconSize, kIconSize));
    const QString file = icons + '/' + QString::fromUtf8(PaletteIconName(b)) + QStringLiteral(".svg");
    // A picture that cannot be found leaves the button without one; it still works.
    if (QFileInfo::exists(file)) button->setIcon(QIcon(file));
    QString tip = QString::fromStdString(MenuTextOf(PaletteButtonCommand(b))).remove('&');
    if (tip.isEmpty()) {  // the tools without a menu entry
      tip = QString::fromUtf8(PaletteIconName(b)).replace('_', ' ');
      if (!tip.isEmpty()) tip[0] = tip[0].toUpper();
    }
    button->setToolTip(tip);
    button->setAccessibleName(QString::fromUtf8(PaletteIconName(b)));
    // The model decides what is pressed; the button's own toggling is undone by Refresh.
    connect(button, &QToolButton::clicked, this, [this, b] {
      const bool taken = model_.ClickButton(b);
      Refresh();
      if (taken && notify_) notify_(kPaletteCodeClick);
    });
    grid->addWidget(button, b / kPaletteColumns, b % kPaletteColumns);
    buttons_[static_cast<size_t>(b)] = button;
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  Refresh();
}

void PaletteWidget::Refresh() {
  for (int b = 0; b < kPaletteButtonCount; ++b) {
    QToolButton* button = buttons_[static_cast<size_t>(b)];
    button->setEnabled(model_.IsButtonEnabled(b));
    button->setChecked(model_.PressedButton() == b);
  }
}

}  // namespace orv::gui
