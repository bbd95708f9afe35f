// The host's per-redraw work on the CPU: 4000 screen cells into the 48000
// bytes of vertex contents that are uploaded in one buffer update.
#include <benchmark/benchmark.h>

#include "ibm_font.h"

namespace {

void bm_convert_screen(benchmark::State& state) {
  termel_t cells[80 * 25];
  for (int i = 0; i < 80 * 25; i++)
    cells[i] = (termel_t)(i * 2654435761u >> 16);
  static ibm_font::rasterize_contents_t out[80 * 25 * 6];
  for (auto _ : state) {
    ibm_font::convert_cells(cells, 80 * 25, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sizeof(out));
}
BENCHMARK(bm_convert_screen);

// The tools' reference picture: a whole 640x350 screen on the CPU.
void bm_rasterize_screen(benchmark::State& state) {
  termel_t cells[80 * 25];
  for (int i = 0; i < 80 * 25; i++)
    cells[i] = (termel_t)(i * 2654435761u >> 16);
  static uint8_t rgb[640 * 350 * 3];
  for (auto _ : state) {
    ibm_font::rasterize_cells(cells, 80, 25, rgb);
    benchmark::DoNotOptimize(rgb);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(bm_rasterize_screen);

} // namespace
