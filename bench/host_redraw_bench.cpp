// The host's per-redraw work on the CPU: the comparison of the 4000 screen
// cells with the ones last drawn, and their copy, which is then uploaded
// as it is.
#include <benchmark/benchmark.h>

#include "ibm_font.h"
#include "redraw_policy.h"

namespace {

void fill_cells(termel_t* cells) {
  for (int i = 0; i < 80 * 25; i++)
    cells[i] = (termel_t)(i * 2654435761u >> 16);
}

// A changed screen: compared up to its last cell, then copied.
void bm_take_changed_screen(benchmark::State& state) {
  static termel_t cells[80 * 25];
  fill_cells(cells);
  static redraw_filter filter;
  for (auto _ : state) {
    cells[80 * 25 - 1]++;
    benchmark::DoNotOptimize(filter.try_take(cells));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(bm_take_changed_screen);

// The tools' reference picture: a whole 640x350 screen on the CPU.
void bm_rasterize_screen(benchmark::State& state) {
  termel_t cells[80 * 25];
  fill_cells(cells);
  static uint8_t rgb[640 * 350 * 3];
  for (auto _ : state) {
    ibm_font::rasterize_cells(cells, 80, 25, rgb);
    benchmark::DoNotOptimize(rgb);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(bm_rasterize_screen);

} // namespace
