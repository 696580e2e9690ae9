// Job file speed: saving and reading a large job (20000 shapes, 20000 paths
// of cubic letters, 200 generation runs with member lists), about 6 MB.
// Figures: bytes per second for the save (temporary file, flush, rename)
// and for the read from memory (checks, lists, handle translation).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/document_open.h"
#include "app/session.h"
#include "files/job_file.h"
#include "model/record_builder.h"
#include "support/recording_services.h"

namespace {

namespace fs = std::filesystem;

// Builds one large job in memory, saves it once and keeps the file's bytes, then times saving and
// reading against that shared fixture. The save benchmark writes the fixture's session to the same
// file again and again; the read benchmark parses the kept bytes into a session of its own. Both
// take their throughput from the size of that first file.
constexpr int kShapes = 20000;
constexpr int kRuns = 200;

// The services are declared before the session that is built on them, so they are destroyed after
// it.
struct Fixture {
  orv::testing::RecordingServices services;
  fs::path dir;
  std::unique_ptr<orv::Session> session;
  std::vector<uint8_t> bytes;

  Fixture() {
    // The process id keeps two runs at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("orvane-job-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    session = std::make_unique<orv::Session>(services, orv::ConfigPathsFor(dir.string()));
    session->settingsWritable = false;
    orv::ObjectLists& l = session->doc.lists;
    orv::ResetObjectLists(l);
    orv::ObjectHandle group = 0, members = 0;
    for (int i = 0; i < kShapes; ++i) {
      // Lays the shapes out 200 to a row, 1500 units apart: shape 4321 falls in column 121, row
      // 21, at (181500, 31500).
      const double x = (i % 200) * 1500.0, y = (i / 200) * 1500.0;
      orv::Outline o;
      o.closed = true;
      o.start = {x, y};
      o.segments = {{true, {x + 300, y - 100}, {x + 900, y + 100}, {x + 1000, y + 500}},
                    {true, {x + 1100, y + 900}, {x + 400, y + 1200}, {x + 200, y + 1000}},
                    {false, {}, {}, {x, y + 600}}};
      const orv::ObjectHandle shape = orv::BuildRecord(l.heap, {o}, orv::PT_SHAPE, orv::OF_VISIBLE, 0);
      orv::AppendToList(l, orv::kDesignList, shape);
      // 20000 / 200 gives 100 shapes a run, so shapes 0, 100, 200 and so on each open a new group
      // with an empty member list.
      if (i % (kShapes / kRuns) == 0) {
        group = orv::NewGroup(l, orv::kGroupList);
        members = 0;
      }
      members = orv::AddToMemberList(l.heap, members, shape);
      // Adding a member returns the list's handle, so the group is given it again after each
      // addition.
      orv::GroupRef(l.heap.Data(group)).SetMemberList(members);
      const orv::ObjectHandle path = orv::BuildRecord(l.heap, {o}, orv::PT_MALE_BASIC, orv::OF_VISIBLE, 0);
      orv::RecordRef r(l.heap.Data(path));
      r.SetSource(shape);
      r.SetGroup(group);
      orv::AppendToList(l, orv::kPathList, path);
    }
    orv::WriteJob(session->doc, session->services, session->settings, Job());
    std::ifstream in(Job(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~Fixture() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Job() const { return (dir / "bench.RJF").string(); }
};

// Built on the first call, before the timed loop of whichever benchmark runs first.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_WriteJob(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (!orv::WriteJob(f.session->doc, f.session->services, f.session->settings, f.Job()))
      state.SkipWithError("save failed");
    f.services.statusHistory.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_WriteJob)->Unit(benchmark::kMillisecond);

void BM_ReadJob(benchmark::State& state) {
  Fixture& f = Shared();
  orv::Session reader(f.services, orv::ConfigPathsFor(f.dir.string()));
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied with the clock stopped, so each read starts from bare lists and their clearing is
    // not counted.
    orv::ResetObjectLists(reader.doc.lists);
    f.services.statusHistory.clear();
    state.ResumeTiming();
    if (orv::ReadJobBytes(reader.doc, reader.shell.menu, reader.services, reader.settings, f.bytes,
                          orv::ChooseJobRouter(reader)) != orv::kJobReadOk)
      state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.bytes.size()));
}
BENCHMARK(BM_ReadJob)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
