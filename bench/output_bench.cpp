// Speed of writing the router file of a generated sign of 20 000 paths
// (engraved, male with finish passes, cleared out with hatch lines): the
// whole pipeline from the region's candidates through the organiser to the
// records, reported as router-file bytes written per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/guarded_io.h"
#include "files/router_file.h"
#include "layout/job_layout.h"
#include "output/output_pipeline.h"
#include "support/job_generator.h"

namespace orv {
namespace {

void WriteRouterJobBench(benchmark::State& state) {
  bench::SilentServices services;
  Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
  bench::SignJobSpec spec;
  spec.targetPaths = static_cast<size_t>(state.range(0));
  const size_t paths = bench::GenerateSignJob(session, spec).paths;
  RecomputeLayout(session.doc);

  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-output-bench-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    state.SkipWithError("cannot make a temporary file");
    return;
  }
  ::unlink(name.c_str());
  File file = File::Adopt(fd);
  RouterJobOptions options;
  options.routerStepInches = 0.001;
  options.limits = {600, 200};

  int64_t bytes = 0;
  for (auto _ : state) {
    file.Seek(0);
    if (::ftruncate(file.Descriptor(), 0) != 0) {
      state.SkipWithError("cannot truncate the temporary file");
      return;
    }
    RouterFileWriter writer(services, file);
    writer.WriteHeader({});
    writer.SetBlockCapacity(kBlockCapacity);
    WriteRouterJob(session.doc, session.services, session, writer, options);
    bytes = file.Tell();
  }
  state.counters["paths"] = static_cast<double>(paths);
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(WriteRouterJobBench)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
