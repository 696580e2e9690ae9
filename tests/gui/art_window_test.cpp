// The art window in the desktop program, worked as a user works it on the
// example sign BOAT: the mouse and the keys go to the window, the checks look
// at the document and the view, not at pixels. Also run on a screen of two
// device pixels to one (QT_SCALE_FACTOR=2). With ORVANE_ART_PICTURES=DIR set,
// the pictures test saves the window zoomed and cut in panels, for the user
// guide.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "app/art_mouse.h"
#include "app/interaction.h"
#include "app/session.h"
#include "art_widget.h"
#include "dialogs/job_output_dialog.h"
#include "files/router_file_decode.h"
#include "gui_program.h"
#include "job_output_view.h"
#include "main_window.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_extents.h"
#include "palette_widget.h"
#include "parameter_dialog_box.h"
#include "ruler_widget.h"
#include "status_line.h"
#include "support/temp_dir.h"
#include "views/move_tool.h"
#include "views/render_svg.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::gui;

namespace {

using Handles = std::vector<ObjectHandle>;

// The example sign in the desktop program on a copy of the example
// configuration, whose router's bed `bed` ("length,height" in inches) may
// be made short to cut the job in panels.
struct Sign {
  // With `spool`, router files go to Queue() and the spooler does nothing.
  explicit Sign(const std::string& bed = "", bool spool = false) {
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", dir.Path(), fs::copy_options::recursive);
    const fs::path zeb = dir / "zeb.ini";
    std::stringstream text;
    text << std::ifstream(zeb).rdbuf();
    std::string t = text.str();
    if (!bed.empty()) t = std::regex_replace(t, std::regex("48\\.0,96\\.0"), bed);
    if (spool) {
      t = std::regex_replace(t, std::regex("zebspooler=zs"), "zebspooler=true");
      t = std::regex_replace(t, std::regex("\\[zebinfo\\]"), "[zebinfo]\nspooldir=" + Queue().string());
    }
    std::ofstream(zeb) << t;
    // A copy: output writes the job's parameter file beside the design.
    const std::string sign = (fs::path(dir.Path()) / "sign.svg").string();
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "examples/sign.svg", sign);
    program = std::make_unique<GuiProgram>(SplitGuiArguments(
        {"orvane", "--config", QString::fromStdString(dir.Path()), QString::fromStdString(sign)}));
  }

  // Started, the sign read and the window active, so that it takes presses.
  bool Start() {
    if (!program->Start()) return false;
    if (!QTest::qWaitFor([&] { return Window().windowTitle() == QStringLiteral("Orvane - sign.svg"); }))
      return false;
    QApplication::setActiveWindow(&Window());
    return QTest::qWaitForWindowActive(&Window());
  }

  fs::path Queue() const { return fs::path(dir.Path()) / "queue"; }
  MainWindow& Window() { return program->Window(); }
  ArtWidget& Art() { return *Window().View(); }
  Session& S() { return program->CurrentSession(); }
  ObjectLists& L() { return S().doc.lists; }

  // Where the window shows a world point, in the art window's own (screen)
  // pixels.
  QPoint At(double x, double y) {
    const ArtView& v = S().shell.art;
    const PointXY l = MatApplyCopy(S().doc.layout.viewMatrix, x, y);
    const PointXY d = LogicalToDevice(v, l.x, l.y);
    const double r = v.frame.devicePixelRatio;
    return QPoint(static_cast<int>(std::lround(d.x / r)), static_cast<int>(std::lround(d.y / r)));
  }
  // Where the window shows a point in job coordinates (cutlines lie there).
  QPoint AtJob(double x, double y) {
    const ArtView& v = S().shell.art;
    const double scale = S().doc.layout.displayScale;
    const PointXY d = LogicalToDevice(v, x / scale, y / scale);
    const double r = v.frame.devicePixelRatio;
    return QPoint(static_cast<int>(std::lround(d.x / r)), static_cast<int>(std::lround(d.y / r)));
  }
  // The world point the window shows at a point of the art window, as the
  // core takes a press there.
  PointXY WorldAt(QPoint p) {
    const ArtView& v = S().shell.art;
    const PixelPoint px = AreaToPixel(v, p.x(), p.y());
    const LogicalPoint l = DeviceToLogical(v, px.x, px.y);
    return MatApplyCopy(S().doc.layout.viewInverse, l.x, l.y);
  }

  Handles Live(uint16_t kind) {
    Handles out;
    for (uint32_t i = 0; i < L().ListOf(kind)->count; ++i)
      if (auto r = RecordOf(L().heap, L().At(kind, i)); r && !r->Has(OF_DELETED))
        out.push_back(L().At(kind, i));
    return out;
  }
  Handles Selected(uint16_t kind) {
    Handles out;
    for (ObjectHandle h : Live(kind))
      if (RecordOf(L().heap, h)->Has(OF_SELECTED)) out.push_back(h);
    return out;
  }
  WorldBox Box(const Handles& hs) {
    WorldBox all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (ObjectHandle h : hs) {
      WorldBox b;
      if (!RecordExtents(L().heap, h, b)) continue;
      all = {std::min(all.minX, b.minX), std::min(all.minY, b.minY), std::max(all.maxX, b.maxX),
             std::max(all.maxY, b.maxY)};
    }
    return all;
  }
  // The live shapes lying within x0 ... x1 (world units).
  Handles ShapesBetween(double x0, double x1) {
    Handles out;
    for (ObjectHandle h : Live(kDesignList)) {
      const WorldBox b = Box({h});
      if (b.minX >= x0 && b.maxX <= x1) out.push_back(h);
    }
    return out;
  }
  // The live shapes with their boxes and nodes, for comparing what a move
  // and Undo left.
  std::map<ObjectHandle, std::vector<uint8_t>> Shapes() {
    std::map<ObjectHandle, std::vector<uint8_t>> out;
    for (ObjectHandle h : Live(kDesignList)) {
      const std::span<const uint8_t> bytes = L().heap.Bytes(h);
      std::vector<uint8_t>& kept = out[h];
      kept.assign(bytes.begin() + rec::kBox, bytes.begin() + rec::kBox + 8);
      kept.insert(kept.end(), bytes.begin() + rec::kHeaderSize, bytes.end());
    }
    return out;
  }

  void Click(QPoint p) { QTest::mouseClick(&Art(), Qt::LeftButton, {}, p); }
  // The mouse moved over the art window (QTest moves the cursor for a move
  // without a button held, which reaches no window here).
  void Move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(Art().mapToGlobal(p)), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(&Art(), &e);
  }
  void Band(QPoint from, QPoint to) {
    QTest::mousePress(&Art(), Qt::LeftButton, {}, from);
    Move(to, Qt::LeftButton);
    QTest::mouseRelease(&Art(), Qt::LeftButton, {}, to);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&Window(), static_cast<Qt::Key>(key), modifiers);
  }
  void Wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent e(QPointF(at), QPointF(Art().mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Art(), &e);
  }
  // The pixels of the picture in a colour.
  int Pixels(uint32_t colour) {
    const QImage& picture = Art().Picture();
    const QRgb want = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>((colour >> 16) & 0xFF));
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
  }

  orv::testing::TempDir dir;
  std::unique_ptr<GuiProgram> program;
};

// The B of the sign: 2300 x 3000 world units from (500, 500), an outline
// with two holes. The O lies right of it up to 5800.
constexpr double kBLeft = 500, kBBottom = 500, kBRight = 2800, kBTop = 3500, kORight = 5800;

// Answers the next parameter dialog with `answer` while it lives.
struct DialogAnswerer {
  explicit DialogAnswerer(std::function<void(ParameterDialogBox&)> answer) {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this, answer] {
      if (auto* box = qobject_cast<ParameterDialogBox*>(QApplication::activeModalWidget())) {
        // Answered once it is the active window, as a user sees it.
        QApplication::setActiveWindow(box);
        if (!box->isActiveWindow()) return;
        captions << box->windowTitle();
        answer(*box);
      }
    });
    timer.start();
  }
  QStringList captions;
  QTimer timer;
};

QWidget* Control(QWidget& box, int id) { return box.findChild<QWidget*>(QString::number(id)); }

// Select All and engrave every shape with the first tool, through the dialog.
bool EngraveEverything(Sign& sign) {
  sign.Key(Qt::Key_F2);
  DialogAnswerer generate([](ParameterDialogBox& box) {
    auto* tools = qobject_cast<QComboBox*>(Control(box, 1006));
    tools->setCurrentIndex(1);
    emit tools->activated(1);
    QTest::mouseClick(Control(box, 1014), Qt::LeftButton);
  });
  sign.Key(Qt::Key_E);
  // The window is the active one again once the dialog is gone.
  QApplication::setActiveWindow(&sign.Window());
  if (!QTest::qWaitForWindowActive(&sign.Window())) return false;
  return generate.captions == QStringList{QStringLiteral("Default Engraving Info")} &&
         !sign.Live(kPathList).empty();
}

}  // namespace

class ArtWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The palette at the top left, the rulers directly above and left of the
  // art window, the status line along the bottom; the picture holds the
  // screen's own pixels.
  void theArtWindowSitsBetweenItsRulers() {
    Sign sign;
    QVERIFY(sign.Start());
    MainWindow& w = sign.Window();
    const QRect art = sign.Art().geometry();
    const ArtView& v = sign.S().shell.art;
    QCOMPARE(art, QRect(v.placeLeft, ArtAreaTop(v), v.areaWidth, v.areaHeight));
    QCOMPARE(w.PaletteButtons()->geometry().topLeft(), QPoint(0, 0));
    QVERIFY(w.PaletteButtons()->geometry().right() < w.VerticalRuler()->geometry().left());
    QCOMPARE(w.HorizontalRuler()->geometry(), QRect(art.left(), art.top() - w.HorizontalRuler()->height(),
                                                    art.width(), w.HorizontalRuler()->height()));
    QCOMPARE(w.VerticalRuler()->geometry(), QRect(art.left() - w.VerticalRuler()->width(), art.top(),
                                                  w.VerticalRuler()->width(), art.height()));
    QVERIFY(w.Status()->geometry().top() > art.bottom());
    QCOMPARE(w.Status()->geometry().bottom(), w.centralWidget()->height() - 1);
    QVERIFY(!w.ScrollBar(ScrollAxis::kHorizontal)->isVisible());
    // The sign's 12 inches fill the width; the rulers count them.
    const std::vector<RulerNumber>& numbers = w.HorizontalRuler()->Ticks().numbers;
    QVERIFY(!numbers.empty());
    QCOMPARE(numbers.back().text, std::string("12"));
    const double ratio = sign.Art().devicePixelRatioF();
    QCOMPARE(v.frame.devicePixelRatio, ratio);
    QCOMPARE(sign.Art().Picture().size(), QSize(v.viewportWidth, v.viewportHeight));
    QVERIFY(std::abs(sign.Art().Picture().width() - art.width() * ratio) <= 1);

    // A larger window, a larger art window.
    w.resize(w.width() + 200, w.height() + 100);
    QTRY_VERIFY(sign.Art().width() > art.width());
    QCOMPARE(sign.Art().geometry(), QRect(v.placeLeft, ArtAreaTop(v), v.areaWidth, v.areaHeight));
  }

  // A click near the B's outline picks it and draws it in the select colour
  // without drawing the rest again; a second click lets it go.
  void aClickPicksTheShapeUnderTheMouse() {
    Sign sign;
    QVERIFY(sign.Start());
    const QPoint edge = sign.At(kBLeft, 2000);
    sign.Click(edge);
    const Handles picked = sign.Selected(kDesignList);
    QCOMPARE(picked.size(), size_t{1});
    QCOMPARE(sign.Box(picked).minX, static_cast<int32_t>(kBLeft));
    QVERIFY(sign.Window().ActionFor(cmd::kDelete)->isEnabled());
    const uint32_t select = RenderSlotColour(sign.S(), kColourSelect);
    QVERIFY(sign.Pixels(select) > 0);
    QVERIFY(!sign.S().shell.paint.partialRepaint);  // done

    sign.Click(edge);
    QVERIFY(sign.Selected(kDesignList).empty());
    QVERIFY(!sign.Window().ActionFor(cmd::kDelete)->isEnabled());
    QCOMPARE(sign.Pixels(select), 0);
  }

  // A band dragged round the B and the O selects their outlines and holes,
  // and nothing else; the band shows while it is dragged.
  void aBandRoundLettersSelectsThem() {
    Sign sign;
    QVERIFY(sign.Start());
    const QPoint from = sign.At(kBLeft - 100, kBBottom - 100), to = sign.At(kORight + 100, kBTop + 100);
    QTest::mousePress(&sign.Art(), Qt::LeftButton, {}, from);
    sign.Move(to, Qt::LeftButton);
    QVERIFY(ArtOverlayOf(sign.S()).band);
    QTest::mouseRelease(&sign.Art(), Qt::LeftButton, {}, to);
    QVERIFY(!ArtOverlayOf(sign.S()).band);
    Handles selected = sign.Selected(kDesignList), expected = sign.ShapesBetween(kBLeft, kORight);
    std::sort(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(expected.size(), size_t{5});  // B with its two holes, O with its one
    QCOMPARE(selected, expected);
  }

  // Z, a band from near the top left corner of the job, the right button:
  // the view is the band, with scroll bars, and the rulers follow; Ctrl+N
  // zooms back to the whole job.
  void zoomIntoACornerAndBack() {
    Sign sign;
    QVERIFY(sign.Start());
    Session& s = sign.S();
    MainWindow& w = sign.Window();
    const ViewRect whole = s.shell.art.view;
    const ArtView before = s.shell.art;
    const QRect area = sign.Art().geometry();
    sign.Key(Qt::Key_Z);
    QCOMPARE(s.shell.interaction.state, state::kZoom);
    QCOMPARE(sign.Art().cursor().shape(), Qt::CrossCursor);
    const QPoint from = sign.At(0, 4000), to = sign.At(2500, 2000);
    QTest::mouseClick(&sign.Art(), Qt::LeftButton, {}, from);
    sign.Move(to);
    QVERIFY(ArtOverlayOf(s).band);
    QTest::mousePress(&sign.Art(), Qt::RightButton, {}, to);

    QCOMPARE(s.shell.zoom.Depth(), size_t{1});
    QCOMPARE(s.shell.interaction.state, state::kSelect);
    QCOMPARE(sign.Art().cursor().shape(), Qt::ArrowCursor);
    const ViewRect& zoomed = s.shell.art.view;
    const PixelPoint a = AreaToPixel(before, from.x(), from.y()), b = AreaToPixel(before, to.x(), to.y());
    const LogicalPoint la = DeviceToLogical(before, a.x, a.y), lb = DeviceToLogical(before, b.x, b.y);
    QCOMPARE(zoomed, (ViewRect{static_cast<int16_t>(la.x), static_cast<int16_t>(lb.y),
                               static_cast<int16_t>(lb.x - la.x), static_cast<int16_t>(la.y - lb.y)}));
    QVERIFY(w.ScrollBar(ScrollAxis::kHorizontal)->isVisible());
    QVERIFY(w.ScrollBar(ScrollAxis::kVertical)->isVisible());
    for (const ScrollAxis axis : {ScrollAxis::kHorizontal, ScrollAxis::kVertical}) {
      const ArtScrollBar bar = ArtScrollBarOf(s.shell.art, s.shell.zoom, axis);
      QVERIFY(bar.rangeEnd > 0);
      QCOMPARE(w.ScrollBar(axis)->maximum(), bar.rangeEnd);
      QCOMPARE(w.ScrollBar(axis)->value(), bar.position);
    }
    QVERIFY(sign.Art().geometry() != area);
    for (const RulerTick& t : w.HorizontalRuler()->Ticks().ticks)
      QVERIFY(t.logical >= zoomed.originX && t.logical <= zoomed.originX + zoomed.extentX);
    QCOMPARE(w.HorizontalRuler()->width(), sign.Art().width());
    QVERIFY(w.ActionFor(cmd::kPreviousView)->isEnabled());

    sign.Key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(s.shell.zoom.Depth(), size_t{0});
    QCOMPARE(s.shell.art.view, whole);
    QCOMPARE(sign.Art().geometry(), area);
    QVERIFY(!w.ScrollBar(ScrollAxis::kHorizontal)->isVisible());
  }

  // Ctrl+wheel zooms about the mouse, the wheel and the scroll bars scroll
  // the zoomed view, Ctrl+wheel back out shows the whole job again.
  void theWheelZoomsAndScrolls() {
    Sign sign;
    QVERIFY(sign.Start());
    Session& s = sign.S();
    MainWindow& w = sign.Window();
    const ViewRect whole = s.shell.art.view;
    const QPoint mouse = sign.At(4500, 2000);
    const PointXY under = sign.WorldAt(mouse);
    sign.Wheel(mouse, 120, Qt::ControlModifier);
    QCOMPARE(s.shell.zoom.Depth(), size_t{1});
    QCOMPARE(s.shell.art.view.extentX, static_cast<int16_t>(std::lround(whole.extentX * 0.8)));
    // The point under the mouse stays there; the first zoom gives room to
    // the scroll bars, which moves it by less than their width.
    const auto near = [&](const PointXY& a, const PointXY& b, double pixels) {
      const double d = pixels * LogicalPerPixel(s.shell.art) * s.shell.art.frame.devicePixelRatio *
                       s.doc.layout.displayScale;
      return std::abs(a.x - b.x) <= d && std::abs(a.y - b.y) <= d;
    };
    const int bar = w.ScrollBar(ScrollAxis::kVertical)->width();
    QVERIFY(near(sign.WorldAt(mouse), under, bar));
    const PointXY zoomedUnder = sign.WorldAt(mouse);
    sign.Wheel(mouse, 120, Qt::ControlModifier);
    QCOMPARE(s.shell.zoom.Depth(), size_t{2});
    QVERIFY(near(sign.WorldAt(mouse), zoomedUnder, 2));

    QScrollBar* vertical = w.ScrollBar(ScrollAxis::kVertical);
    QScrollBar* horizontal = w.ScrollBar(ScrollAxis::kHorizontal);
    const int y = s.shell.art.view.originY, down = vertical->value();
    sign.Wheel(mouse, -120);
    QVERIFY(s.shell.art.view.originY < y);
    QCOMPARE(vertical->value(), down + 1);
    const int x = s.shell.art.view.originX, right = horizontal->value();
    horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QVERIFY(s.shell.art.view.originX > x);
    QCOMPARE(horizontal->value(),
             ArtScrollBarOf(s.shell.art, s.shell.zoom, ScrollAxis::kHorizontal).position);
    QVERIFY(horizontal->value() > right);
    horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(horizontal->value(), 0);
    QCOMPARE(s.shell.art.view.originX, whole.originX);

    sign.Wheel(mouse, -360, Qt::ControlModifier);
    QCOMPARE(s.shell.zoom.Depth(), size_t{0});
    QCOMPARE(s.shell.art.view, whole);
    QVERIFY(!vertical->isVisible());
  }

  // The engraved B taken up with the move tool, turned a quarter with the 9
  // key while it is carried, and put down; Undo brings back the shapes as
  // they were.
  void moveTheBWithAQuarterTurnThenUndo() {
    Sign sign;
    QVERIFY(sign.Start());
    Session& s = sign.S();
    QVERIFY(EngraveEverything(sign));
    sign.Key(Qt::Key_F3);  // nothing selected
    sign.Band(sign.At(kBLeft - 100, kBBottom - 100), sign.At(kBRight + 100, kBTop + 100));
    const Handles b = sign.Selected(kDesignList);
    QCOMPARE(b.size(), size_t{3});
    const auto before = sign.Shapes();
    const WorldBox box = sign.Box(b);

    sign.Key(Qt::Key_N);
    QCOMPARE(s.shell.interaction.state, state::kMove);
    const QPoint press = sign.At(kBLeft, kBBottom), put = sign.At(6000, 800);
    const PointXY from = sign.WorldAt(press);
    sign.Click(press);
    QVERIFY(s.shell.moveDrag.phase == MovePhase::kDragging);
    sign.Move(put);
    const QImage started = sign.Art().Picture();
    sign.Key(Qt::Key_9);
    QCOMPARE(s.shell.move.angleDegrees, 90);
    QVERIFY(sign.Art().Picture() == started);  // the paths stay while the feedback turns
    // The outlines are carried turned: as high as the B is wide.
    const ArtOverlay carried = ArtOverlayOf(s);
    QVERIFY(!carried.feedback.empty());
    double top = -1e9, bottom = 1e9;
    for (const auto& line : carried.feedback)
      for (const PointXY& p : line) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
    const double logical = s.doc.layout.displayScale;
    QVERIFY(std::abs((top - bottom) * logical - (box.maxX - box.minX)) < 3 * logical + 2);

    // Where the mouse was, before the layout follows the move.
    const PointXY to = sign.WorldAt(put);
    sign.Click(put);
    QVERIFY(s.shell.moveDrag.phase == MovePhase::kIdle);
    QCOMPARE(s.shell.interaction.state, state::kSelect);
    QVERIFY(sign.Selected(kDesignList).empty());
    for (ObjectHandle h : b) QVERIFY(RecordOf(sign.L().heap, h)->Has(OF_DELETED));
    Handles copies;
    for (ObjectHandle h : sign.Live(kDesignList))
      if (!before.count(h)) copies.push_back(h);
    QCOMPARE(copies.size(), size_t{3});
    const WorldBox turned = sign.Box(copies);
    // Turned a quarter to the left about the press and carried to where the
    // mouse was: the B's bottom lies along the right edge.
    QVERIFY(std::abs(turned.maxX - (to.x - (box.minY - from.y))) <= 2);
    QVERIFY(std::abs(turned.minY - (to.y + (box.minX - from.x))) <= 2);
    QVERIFY(std::abs((turned.maxX - turned.minX) - (box.maxY - box.minY)) <= 2);
    QVERIFY(std::abs((turned.maxY - turned.minY) - (box.maxX - box.minX)) <= 2);
    QVERIFY(sign.Window().ActionFor(cmd::kUndo)->isEnabled());

    sign.Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(sign.Shapes() == before);
  }

  // A letter moved, the job saved and opened again: the letter is where it
  // was put.
  void aMovedLetterStaysWhereItWasPut() {
    Sign sign;
    QVERIFY(sign.Start());
    Session& s = sign.S();
    sign.Band(sign.At(kBLeft - 100, kBBottom - 100), sign.At(kBRight + 100, kBTop + 100));
    const WorldBox box = sign.Box(sign.Selected(kDesignList));
    sign.Key(Qt::Key_N);
    const QPoint press = sign.At(kBLeft, kBBottom), put = press + QPoint(0, -40);
    sign.Click(press);
    sign.Move(put);
    const PointXY from = sign.WorldAt(press), to = sign.WorldAt(put);
    sign.Click(put);
    const Handles moved = sign.ShapesBetween(kBLeft - 10, kBRight + 10);
    QCOMPARE(moved.size(), size_t{3});
    const WorldBox there = sign.Box(moved);
    QVERIFY(std::abs(there.minY - (box.minY + (to.y - from.y))) <= 1);
    QCOMPARE(there.minX, box.minX);

    const fs::path jobs = fs::path(sign.dir.Path()) / "jobs";
    const std::string saved = (jobs / "MOVED.RJF").string();
    fs::create_directories(jobs);
    s.shell.jobsDir = jobs.string();
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      // The name typed into the chooser's name field, as a user does; the
      // chooser may still be reading its folder.
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          name->setText(QString::fromStdString(saved));
          QTest::keyClick(name, Qt::Key_Return);
        }
      }
    });
    chooser.start();
    sign.Window().RunCommand(cmd::kSaveAs);
    QTRY_VERIFY(fs::exists(saved));
    chooser.stop();

    s.shell.pendingNames.push_back(saved);
    sign.Window().RunCommand(cmd::kOpen);
    QTRY_COMPARE(sign.Window().windowTitle(), QStringLiteral("Orvane - MOVED.RJF"));
    const Handles reopened = sign.ShapesBetween(kBLeft - 10, kBRight + 10);
    QCOMPARE(reopened.size(), size_t{3});
    const WorldBox again = sign.Box(reopened);
    QCOMPARE(again.minX, there.minX);
    QCOMPARE(again.minY, there.minY);
    QCOMPARE(again.maxX, there.maxX);
    QCOMPARE(again.maxY, there.maxY);
  }

  // A double click on a tool path opens its run's own dialog; Cancel leaves
  // the paths as they were, none selected.
  void aDoubleClickOnAPathOpensItsRun() {
    Sign sign;
    QVERIFY(sign.Start());
    QVERIFY(EngraveEverything(sign));
    const size_t paths = sign.Live(kPathList).size();
    DialogAnswerer cancel(
        [](ParameterDialogBox& box) { QTest::mouseClick(Control(box, 2), Qt::LeftButton); });
    QTest::mouseDClick(&sign.Art(), Qt::LeftButton, {}, sign.At(kBLeft, 2000));
    QCOMPARE(cancel.captions, QStringList{QStringLiteral("Current Engraving Info")});
    QCOMPARE(sign.Live(kPathList).size(), paths);
    QVERIFY(sign.Selected(kPathList).empty());
  }

  // A job taller than a bed of 2.5 in: G, the cutline grabbed with the mouse
  // and dragged down, then H and a click in the upper band places one more;
  // the previous tool comes back after each.
  void placeAndDragACutline() {
    Sign sign("48.0,2.5");
    QVERIFY(sign.Start());
    const RoutingParams& p = sign.S().doc.routing;
    const LayoutBox box = sign.S().doc.layout.jobBox;
    QCOMPARE(p.horizontalPanels, 2);
    const double x = (box.xmin + box.xmax) / 2, cut = p.rowBands[0].end;

    sign.Key(Qt::Key_G);
    QCOMPARE(sign.S().shell.interaction.state, state::kMovingCutline);
    QTest::mousePress(&sign.Art(), Qt::LeftButton, {}, sign.AtJob(x, cut));
    QCOMPARE(sign.S().shell.interaction.state, state::kDraggingCutline);
    const double lower = cut - 500;
    sign.Move(sign.AtJob(x, lower), Qt::LeftButton);
    QVERIFY(!ArtOverlayOf(sign.S()).marks.empty());  // the rubber line
    QTest::mouseRelease(&sign.Art(), Qt::LeftButton, {}, sign.AtJob(x, lower));
    QCOMPARE(sign.S().shell.interaction.state, state::kMovingCutline);
    QCOMPARE(p.horizontalPanels, 2);
    QVERIFY2(std::abs(p.rowBands[0].end - lower) < 40, qPrintable(QString::number(p.rowBands[0].end)));
    const double overlap = p.Flag(LayoutFlags::kDoOverlap) ? std::trunc(p.overlap * 1000) : 0;
    QCOMPARE(p.rowBands[1].start, p.rowBands[0].end - overlap);
    sign.Key(Qt::Key_G);
    QCOMPARE(sign.S().shell.interaction.state, state::kSelect);

    sign.Key(Qt::Key_H);
    QCOMPARE(sign.S().shell.interaction.state, state::kPlacingCutlines);
    const double upper = (p.rowBands[1].start + p.rowBands[1].end) / 2;
    sign.Move(sign.AtJob(x, upper));
    sign.Click(sign.AtJob(x, upper));
    QCOMPARE(p.horizontalPanels, 3);
    QVERIFY2(std::abs(p.rowBands[1].end - upper) < 40, qPrintable(QString::number(p.rowBands[1].end)));
    QCOMPARE(sign.S().shell.interaction.state, state::kSelect);
    QVERIFY(!sign.Window().ActionFor(cmd::kHorizontalCutline)->isChecked());
  }

  // The main job's cut of the B as a user does it in the desktop program: a
  // band round the B, M with the 1/4 in bit two passes down to 1/2 in and a
  // finish pass with the 1/8 in bit, Generate; F12, a header message, Rout:
  // the router file in the spool directory decodes and carries the message.
  void theBCutAndRoutedThroughTheDialogs() {
    Sign sign("", true);
    const fs::path queue = sign.Queue();
    QVERIFY(sign.Start());
    sign.Band(sign.At(kBLeft - 100, kBBottom - 100), sign.At(kBRight + 100, kBTop + 100));
    QCOMPARE(sign.Selected(kDesignList).size(), size_t{3});  // the B and its two holes

    const auto choose = [](QWidget& box, int id, const char* tool) {
      auto* list = qobject_cast<QComboBox*>(Control(box, id));
      const int i = list->findText(QString::fromLatin1(tool), Qt::MatchContains);
      list->setCurrentIndex(i);
      emit list->activated(i);
      return i >= 0;
    };
    const auto type = [](QWidget& box, int id, const char* text) {
      auto* field = qobject_cast<QLineEdit*>(Control(box, id));
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, QString::fromLatin1(text));
    };
    bool chosen = false, finishOn = false;
    QString refused;
    DialogAnswerer male([&](ParameterDialogBox& box) {
      if (!refused.isEmpty()) return;
      if (chosen) {
        // Still open after Generate: say which fields it shows.
        for (int id : {1115, 1019, 1034, 1120})
          if (auto* f = qobject_cast<QLineEdit*>(Control(box, id)))
            refused += QStringLiteral("%1=%2 ").arg(id).arg(f->text());
        QTest::keyClick(&box, Qt::Key_Escape);
        return;
      }
      chosen = choose(box, 1006, "1/4");
      type(box, 1115, "0.5");
      type(box, 1019, "0.25");
      // Finish Cut, clicked on its box (a check box takes clicks on its box and text only).
      QWidget* finish = Control(box, 1036);
      QTest::mouseClick(finish, Qt::LeftButton, {}, QPoint(6, finish->height() / 2));
      finishOn = qobject_cast<QAbstractButton*>(finish)->isChecked();
      chosen = chosen && choose(box, 1039, "1/8");
      type(box, 1034, "0.02");
      QTest::mouseClick(Control(box, 1014), Qt::LeftButton);  // Generate
    });
    sign.Key(Qt::Key_M);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    QVERIFY(finishOn);
    QVERIFY(chosen);
    QCOMPARE(male.captions.first(), QStringLiteral("Default Male Info"));
    std::map<int, int> types;
    for (ObjectHandle h : sign.Live(kPathList)) ++types[RecordOf(sign.L().heap, h)->Type()];
    QString seen;
    for (const auto& [t, n] : types) seen += QStringLiteral("%1x%2 ").arg(t).arg(n);
    QVERIFY2(types.size() >= 2, qPrintable(seen));  // rough and finish passes
    QVERIFY(sign.Window().ActionFor(cmd::kOutput)->isEnabled());

    bool routed = false;
    QStringList boxes;
    QTimer output;
    QObject::connect(&output, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text();
        box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok)->click();
        return;
      }
      auto* view = qobject_cast<JobOutputView*>(QApplication::activeModalWidget());
      if (!view || routed) return;
      // As a user types: into the active dialog, whose fields see the focus leave.
      QApplication::setActiveWindow(view);
      if (!view->isActiveWindow()) return;
      routed = true;
      type(*view, jo::kHeaderMessage, "BOAT B");
      QTest::mouseClick(Control(*view, jo::kRout), Qt::LeftButton);
    });
    output.start(10);
    QApplication::setActiveWindow(&sign.Window());
    QVERIFY(QTest::qWaitForWindowActive(&sign.Window()));
    sign.Key(Qt::Key_F12);
    QVERIFY(routed);
    const auto routerFiles = [&queue] {
      std::vector<fs::path> found;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(queue, ec))
        if (entry.path().extension() == ".zeb") found.push_back(entry.path());
      return found;
    };
    QTRY_VERIFY2(routerFiles().size() == 1, qPrintable(boxes.join(" | ")));
    std::ifstream in(routerFiles()[0], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const DecodedRouterFile decoded = DecodeRouterFile(bytes);
    QVERIFY2(decoded.ok, decoded.error.c_str());
    bool message = false;
    size_t records = 0;
    for (const DecodedBlock& block : decoded.blocks) {
      records += block.records.size();
      for (const DecodedRecord& r : block.records) message = message || r.text == "BOAT B";
    }
    QVERIFY(message);
    QVERIFY(records > 20);
  }

  void pictures() {
    const QString dir = qEnvironmentVariable("ORVANE_ART_PICTURES");
    if (dir.isEmpty()) QSKIP("ORVANE_ART_PICTURES is not set");
    const auto shoot = [&](Sign& sign, const char* name) {
      sign.Window().resize(900, 560);
      QTest::qWait(300);
      QVERIFY(sign.Window().grab().save(dir + '/' + QString::fromLatin1(name)));
    };
    {
      // The engraved sign zoomed into the B, the mouse over its middle.
      Sign sign;
      QVERIFY(sign.Start());
      QVERIFY(EngraveEverything(sign));
      sign.Window().resize(900, 560);
      QTest::qWait(100);
      sign.Key(Qt::Key_Z);
      QTest::mouseClick(&sign.Art(), Qt::LeftButton, {}, sign.At(200, 3900));
      QTest::mousePress(&sign.Art(), Qt::RightButton, {}, sign.At(4200, 200));
      QVERIFY(sign.S().shell.zoom.Zoomed());
      sign.Move(sign.At(1600, 2000));
      shoot(sign, "art-window-zoomed.png");
    }
    {
      // A bed of 8 x 2.5 inches: the sign is cut in two columns and two rows.
      Sign sign("8.0,2.5");
      QVERIFY(sign.Start());
      shoot(sign, "art-window-panels.png");
    }
  }
};

QTEST_MAIN(ArtWindowTest)
#include "art_window_test.moc"
