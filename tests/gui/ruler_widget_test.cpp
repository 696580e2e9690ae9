// The ruler widgets on the offscreen platform: the marks that follow the
// mouse leave nothing behind, and the ticks follow the ruler's size.
#include "ruler_widget.h"

#include <QImage>
#include <QScreen>
#include <QtTest>

using namespace orv;
using namespace orv::gui;

namespace {

// Four inches, 0 ... 4000 logical units, one world unit each.
ArtView FourInches() {
  ArtView v;
  v.view = {0, 0, 4000, 4000};
  v.pixelInches = 0.01;
  return v;
}

bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// What the window shows of `w` once the pending paints are done: the
// screen's copy, not a fresh rendering, so that a strip left unpainted shows.
QImage Shown(QWidget& w) {
  QCoreApplication::processEvents();
  QScreen* screen = w.screen();
  return screen->grabWindow(w.winId()).toImage();
}

}  // namespace

class RulerWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void MarksMoveWithoutRemains() {
    RulerWidget horizontal(RulerAxis::kHorizontal), vertical(RulerAxis::kVertical);
    horizontal.resize(400, horizontal.Thickness());
    vertical.resize(vertical.Thickness(), 400);
    horizontal.SetView(FourInches(), 1, false);
    vertical.SetView(FourInches(), 1, false);
    // 10 logical units a pixel; 2050 and 2550 lie on fifth ticks only, away
    // from the numbers, so the ruler's top rows (right columns) there are
    // blank but for a mark.
    const int first = 205, second = 255;
    horizontal.show();
    vertical.show();
    QVERIFY(QTest::qWaitForWindowExposed(&horizontal));
    QVERIFY(QTest::qWaitForWindowExposed(&vertical));
    const auto markedH = [&](int at) { return Dark(Shown(horizontal), at, 1); };
    const auto markedV = [&](int at) { return Dark(Shown(vertical), 1, 400 - at); };
    QVERIFY(!markedH(first));
    QVERIFY(!markedV(first));

    MoveRulerMarks(horizontal, vertical, LogicalPoint{2050, 2050});
    QCOMPARE(horizontal.Mark(), std::optional<int>(2050));
    QVERIFY(markedH(first));
    QVERIFY(markedV(first));

    MoveRulerMarks(horizontal, vertical, LogicalPoint{2550, 2550});
    QVERIFY(!markedH(first));
    QVERIFY(!markedV(first));
    QVERIFY(markedH(second));
    QVERIFY(markedV(second));

    MoveRulerMarks(horizontal, vertical, std::nullopt);
    QVERIFY(!markedH(second));
    QVERIFY(!markedV(second));
  }

  void TicksFollowTheRulersLength() {
    RulerWidget ruler(RulerAxis::kHorizontal);
    ruler.SetView(FourInches(), 1, false);
    ruler.resize(400, ruler.Thickness());
    QCOMPARE(ruler.Ticks().numbers.at(1).pixel, 100.0);
    ruler.resize(800, ruler.Thickness());
    QCOMPARE(ruler.Ticks().numbers.at(1).pixel, 200.0);
    // A view of two inches on the same length.
    ArtView two = FourInches();
    two.view.extentX = 2000;
    ruler.SetView(two, 1, false);
    QCOMPARE(ruler.Ticks().numbers.at(1).pixel, 400.0);
  }

  void PlacedBesideTheArtArea() {
    QWidget parent;
    RulerWidget horizontal(RulerAxis::kHorizontal, &parent), vertical(RulerAxis::kVertical, &parent);
    const QRect art(60, 40, 300, 200);
    PlaceRulers(horizontal, vertical, art);
    QCOMPARE(horizontal.geometry(), QRect(60, 40 - horizontal.Thickness(), 300, horizontal.Thickness()));
    QCOMPARE(vertical.geometry(), QRect(60 - vertical.Thickness(), 40, vertical.Thickness(), 200));
  }
};

QTEST_MAIN(RulerWidgetTest)
#include "ruler_widget_test.moc"
