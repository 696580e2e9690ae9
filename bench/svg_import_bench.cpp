// SVG import speed against its floor: the same bytes parsed as XML alone by
// rapidxml_ns, the parser the import runs on. The drawing is generated: 20000
// letter-like paths (curves, arcs, a hole, relative commands), about 5 MB.
// Figures: time per MB for both, and the import's ratio to the floor; the
// import on all the machine's threads, on four and on one (the one-thread
// ms_per_MB is the figure to hold).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#include <rapidxml_ns/rapidxml_ns.hpp>
#pragma GCC diagnostic pop

#include "base/parallel.h"
#include "files/design_file.h"
#include "files/svg_reader.h"

namespace {

constexpr int kPaths = 20000;

const std::string& Drawing() {
  static const std::string text = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" height=\"1000mm\" viewBox=\"0 0 2000 "
        "1000\">\n";
    char line[1024];
    for (int i = 0; i < kPaths; ++i) {
      const double x = (i % 200) * 10.0, y = (i / 200) * 10.0;
      std::snprintf(
          line, sizeof line,
          "<path id=\"p%d\" style=\"fill:#000\" transform=\"translate(%.2f,%.2f)\" "
          "d=\"M0.5,0.5C1.25,0.48 2.33,0.44 3.1,0.61C4.01,0.82 4.77,1.55 4.9,2.44L5.2,7.9H3.95L2.9,4.9H1.75"
          "V7.9H0.5ZM1.75,1.6v2.2h1.1c0.81,0 1.45,-0.6 1.45,-1.1 0,-0.5 -0.64,-1.1 -1.45,-1.1z"
          "M6.2,3a1.5,2 0 1 0 3,0a1.5,2 0 1 0 -3,0z\"/>\n",
          i, x, y);
      s += line;
    }
    s += "</svg>\n";
    return s;
  }();
  return text;
}

double MegaBytes() { return static_cast<double>(Drawing().size()) / (1 << 20); }

double floorSecondsPerRun = 0;

void BM_XmlParseFloor(benchmark::State& state) {
  const std::string& text = Drawing();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml_ns::xml_document<char> doc;
    doc.parse<rapidxml_ns::parse_validate_closing_tags>(buffer.data());
    benchmark::DoNotOptimize(doc.first_node());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  floorSecondsPerRun = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["ms_per_MB"] = floorSecondsPerRun * 1000 / MegaBytes();
}
BENCHMARK(BM_XmlParseFloor)->Unit(benchmark::kMillisecond);

// Argument: the most threads the import may use (0: as many as the machine has).
void BM_SvgImport(benchmark::State& state) {
  orv::SetWorkerLimit(static_cast<size_t>(state.range(0)));
  const std::string& text = Drawing();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  double total = 0;
  size_t shapes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    orv::HandleHeap heap;
    shapes = 0;
    const int r = orv::EnumerateDesignBytes(heap, bytes, [&](orv::ObjectHandle h) {
      if (heap.Bytes(h)[0] != 0) {
        heap.Free(h);
        ++shapes;
      }
      return true;
    });
    if (r != orv::kDesignOk) state.SkipWithError("the generated drawing did not import");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double perRun = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["ms_per_MB"] = perRun * 1000 / MegaBytes();
  state.counters["shapes"] = static_cast<double>(shapes);
  if (floorSecondsPerRun > 0) state.counters["x_floor"] = perRun / floorSecondsPerRun;
  state.counters["threads"] = static_cast<double>(orv::WorkerCount());
  orv::SetWorkerLimit(0);
}
BENCHMARK(BM_SvgImport)->Arg(0)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading alone, without nesting and records: where the time goes. The
// outlines are kept, as a caller that collects them would.
void BM_SvgReadOutlines(benchmark::State& state) {
  struct Keep : orv::SvgOutlineSink {
    std::vector<std::vector<orv::Outline>> parts;
    void Parts(size_t count) override { parts.resize(count); }
    void Take(size_t part, orv::Outline& o, const orv::SvgOutlineSource&) override {
      parts[part].push_back(o);
    }
  };
  const std::string& text = Drawing();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    Keep keep;
    std::vector<orv::SvgRun> order;
    if (orv::ReadSvg(bytes, keep, order) != orv::kDesignOk) state.SkipWithError("not read");
    benchmark::DoNotOptimize(keep.parts.data());
  }
}
BENCHMARK(BM_SvgReadOutlines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
