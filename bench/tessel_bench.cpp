// The costs on the hot paths of the host layer: map_segment sits under
// every segmented access, advance_time_to runs a thousand times a second.
#include <benchmark/benchmark.h>

#include "memory.h"
#include "timer.h"

namespace {

// A few live blocks, as while the archive and some containers are loaded.
struct live_blocks {
  uint32_t segs[8];
  live_blocks() {
    for (uint32_t& seg : segs)
      _dos_allocmem(64, &seg);
  }
  ~live_blocks() {
    for (uint32_t seg : segs)
      _dos_freemem(seg);
  }
};

void map_segment_token(benchmark::State& state) {
  live_blocks blocks;
  uintptr_t seg = blocks.segs[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(seg);
    benchmark::DoNotOptimize(sim::map_segment(seg));
  }
}
BENCHMARK(map_segment_token);

void map_segment_host_address(benchmark::State& state) {
  live_blocks blocks;
  static unsigned char data[16];
  uintptr_t seg = FP_SEG(data);
  for (auto _ : state) {
    benchmark::DoNotOptimize(seg);
    benchmark::DoNotOptimize(sim::map_segment(seg));
  }
}
BENCHMARK(map_segment_host_address);

// One emulated second with the timer's handler installed.
void advance_one_second(benchmark::State& state) {
  timer::setup();
  for (auto _ : state)
    sim::advance_time_to(sim::now_ms + 1000);
  timer::teardown();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(advance_one_second);

} // namespace
