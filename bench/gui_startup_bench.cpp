// Start-up speed of the desktop program: from making the program to the first
// paint of its view showing a design of 20 000 shapes named on its command
// line, against `orvane-cli info` on the same file as a process. Prints both
// and their ratio for each round, then the medians; offscreen platform.
//
//   gui_startup_bench [ROUNDS]   (default 5, after one round to warm up)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session.h"
#include "art_widget.h"
#include "files/design_file.h"
#include "gui_program.h"
#include "main_window.h"
#include "model/design_header.h"
#include "model/object_record.h"
#include "model/record_builder.h"
#include "sign_generator.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kShapes = 20000;

// A plot file of kShapes letter contours, one shape each.
bool WriteDesign(const std::string& path) {
  orv::signgen::SignOptions o;
  o.letters = kShapes;
  o.columns = 150;
  std::vector<orv::Outline> outlines = orv::signgen::SignOutlines(o);
  if (outlines.size() < static_cast<size_t>(kShapes)) return false;
  outlines.resize(kShapes);
  orv::HandleHeap heap;
  orv::PlotFileWriter writer;
  if (writer.Create(path) != orv::kDesignOk) return false;
  double xmin = 1e18, ymin = 1e18, xmax = -1e18, ymax = -1e18;
  const auto take = [&](const orv::WorldPoint& p) {
    xmin = std::min(xmin, p.x);
    ymin = std::min(ymin, p.y);
    xmax = std::max(xmax, p.x);
    ymax = std::max(ymax, p.y);
  };
  for (const orv::Outline& outline : outlines) {
    take(outline.start);
    for (const orv::OutlineSegment& s : outline.segments) take(s.end);
    const orv::ObjectHandle h =
        orv::BuildRecord(heap, {outline}, orv::kFileShapeType, orv::OF_LIBRARY_BIT, orv::CONTOUR_OUTER);
    if (!h || writer.Append(heap, h) != orv::kDesignOk) return false;
    heap.Free(h);
  }
  const orv::ObjectHandle header = heap.Alloc(orv::hdr::kSize);
  orv::DesignHeader dh;
  dh.PrepareForPlotFile(static_cast<uint16_t>(kShapes), static_cast<int32_t>(xmin),
                        static_cast<int32_t>(ymin), static_cast<int32_t>(xmax), static_cast<int32_t>(ymax));
  std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(header));
  return writer.Append(heap, header) == orv::kDesignOk && writer.Finish() == orv::kDesignOk;
}

// Stops the clock once the art window shows the design: its picture is
// drawn when the design has been read, the paint event shows it. The paint
// is carried out here, so that the time includes it.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
  const orv::Session* session = nullptr;
  qint64 elapsedNs = -1;
  qint64 paintStartNs = -1;  // when that paint began
  size_t records = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = qobject_cast<orv::gui::ArtWidget*>(watched);
    if (elapsedNs >= 0 || !view || !session || event->type() != QEvent::Paint ||
        session->doc.lists.design.count == 0 || view->Marks().empty())
      return false;
    paintStartNs = clock_.nsecsElapsed();
    static_cast<QObject*>(view)->event(event);
    elapsedNs = clock_.nsecsElapsed();
    records = session->doc.lists.design.count;
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return true;
  }

 private:
  QElapsedTimer& clock_;
};

struct GuiTimes {
  double total = -1;    // making the program to the end of the first paint of the design
  double started = 0;   // Start returned: settings read, window shown
  double painting = 0;  // that paint alone (the picture was drawn before it)
  size_t records = 0;
};

// From making the program to its first painted design, in milliseconds.
GuiTimes GuiStart(const std::string& config, const std::string& design) {
  GuiTimes t;
  QElapsedTimer clock;
  FirstPaint paint(clock);
  QCoreApplication::instance()->installEventFilter(&paint);
  // A box or dialog that waits for an answer would stop the round: give up.
  QTimer::singleShot(120000, QCoreApplication::instance(), &QCoreApplication::quit);
  clock.start();
  orv::gui::GuiProgram program(orv::gui::SplitGuiArguments(
      {"orvane", "--config", QString::fromStdString(config), QString::fromStdString(design)}));
  paint.session = &program.CurrentSession();
  if (!program.Start()) return t;
  t.started = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  QApplication::exec();
  QCoreApplication::instance()->removeEventFilter(&paint);
  if (paint.elapsedNs < 0) return t;
  t.records = paint.records;
  t.total = static_cast<double>(paint.elapsedNs) / 1e6;
  t.painting = static_cast<double>(paint.elapsedNs - paint.paintStartNs) / 1e6;
  return t;
}

// Milliseconds of one `orvane-cli --config DIR info FILE`, or -1.
double CliInfo(const std::string& config, const std::string& design) {
  std::vector<std::string> args = {ORVANE_CLI, "--config", config, "info", design};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  char pattern[] = "/tmp/orvane-startup-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir(pattern);
  const std::string config = (dir / "config").string();
  const std::string design = (dir / "sign20000.plt").string();
  fs::copy(fs::path(ORVANE_SOURCE_DIR) / "examples/config", config, fs::copy_options::recursive);
  if (!WriteDesign(design)) {
    std::fprintf(stderr, "gui_startup_bench: cannot write %s\n", design.c_str());
    return 1;
  }
  std::printf("design: %d shapes, %ju bytes\n", kShapes, static_cast<uintmax_t>(fs::file_size(design)));

  std::vector<double> gui, cli, ratios;
  int status = 0;
  for (int round = 0; round <= rounds; ++round) {
    const GuiTimes t = GuiStart(config, design);
    const double g = t.total;
    const double c = CliInfo(config, design);
    if (g < 0 || c < 0) {
      std::fprintf(stderr, "gui_startup_bench: round %d failed (gui %.1f, cli %.1f)\n", round, g, c);
      status = 1;
      break;
    }
    std::printf(
        "%s %d: orvane first paint %.1f ms (started %.1f, opened, laid out and drawn %.1f, shown %.1f; %zu "
        "records), "
        "orvane-cli info %.1f ms, ratio %.2f\n",
        round == 0 ? "warm-up" : "round", round, g, t.started, g - t.painting - t.started, t.painting,
        t.records, c, g / c);
    if (round == 0) continue;
    gui.push_back(g);
    cli.push_back(c);
    ratios.push_back(g / c);
  }
  if (!gui.empty()) {
    const double g = Median(gui), c = Median(cli);
    std::printf("median of %zu: orvane start to first paint %.1f ms, orvane-cli info %.1f ms, ratio %.2f\n",
                gui.size(), g, c, Median(ratios));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
