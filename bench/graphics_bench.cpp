// A full-screen frame of the article viewer: an 80 x 200 XBin-style picture
// scrolled so that rows 87-111 fill the 80 x 25 back buffer, drawn plain,
// faded, and (for comparison) as a plain-format image of the same cells.
#include <benchmark/benchmark.h>

#include "graphics.h"
#include "support/tbm_builder.h"

using namespace tessel_test;

namespace {

struct screen {
  termel_t cells[80 * 25];
  bitmap b{80, 25, cells};
};

void draw_article(benchmark::State& state, bool xbin, int fade) {
  const std::vector<xbin_row> rows = article_rows(80200, false);
  tbm_bytes img(xbin ? xbin_tbm(80, rows)
                     : plain_tbm(80, 200, decode(80, rows).cells));
  screen s;
  for (auto _ : state) {
    graphics g(&s.b);
    if (fade < 0)
      g.draw_tbm(0, -87, img.image);
    else
      g.draw_tbm_fade(0, -87, img.image, (uint8_t)fade);
    benchmark::DoNotOptimize(s.cells);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 80 * 25);
}

void xbin_article_full_screen(benchmark::State& state) {
  draw_article(state, true, -1);
}
BENCHMARK(xbin_article_full_screen);

void xbin_article_full_screen_fade(benchmark::State& state) {
  draw_article(state, true, 7);
}
BENCHMARK(xbin_article_full_screen_fade);

void plain_article_full_screen(benchmark::State& state) {
  draw_article(state, false, -1);
}
BENCHMARK(plain_article_full_screen);

void plain_article_full_screen_fade(benchmark::State& state) {
  draw_article(state, false, 7);
}
BENCHMARK(plain_article_full_screen_fade);

// Scrolled halfway into a column too: every row starts mid-run.
void xbin_article_offset_with_transparency(benchmark::State& state) {
  tbm_bytes img(xbin_tbm(80, article_rows(80200, true)));
  screen s;
  for (auto _ : state) {
    graphics g(&s.b);
    g.draw_tbm(-37, -150, img.image);
    benchmark::DoNotOptimize(s.cells);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(xbin_article_offset_with_transparency);

} // namespace
