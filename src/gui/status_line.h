#pragma once
// The one-line status window along the bottom of the main window: it holds
// the last text shown, and paints it at once, so that a long operation that
// keeps the event loop waiting still shows its progress.
#include <QString>
#include <QWidget>

namespace orv::gui {

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void ShowText(const QString& text);
  // The text, painted with the next paint rather than at once.
  void ShowTextLater(const QString& text);
  void Clear();
  const QString& Text() const { return text_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace orv::gui
