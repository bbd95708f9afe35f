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

// A whole 640x350 screen on the CPU: RGB as the tools' picture and the
// software renderer's upload, RGBA as the web page's 2D canvas.
void bm_rasterize_screen(benchmark::State& state) {
  const auto format = (ibm_font::pixel_format_t)state.range(0);
  termel_t cells[80 * 25];
  fill_cells(cells);
  static uint8_t pixels[640 * 350 * 4];
  for (auto _ : state) {
    ibm_font::rasterize_cells(cells, 80, 25, pixels, format);
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(bm_rasterize_screen)
    ->Arg((int)ibm_font::pixel_format_t::rgb)
    ->Arg((int)ibm_font::pixel_format_t::rgba);

} // namespace
