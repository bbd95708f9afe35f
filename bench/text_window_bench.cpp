// One frame of the reader at full cost: lock the root, scroll an 80 x 200
// article by one row (which repaints the whole screen), unlock (which
// paints the tree into the back buffer) and present (which copies the
// 80 x 25 box to the screen).
#include <benchmark/benchmark.h>

#include "rectangle_element.h"
#include "support/tbm_builder.h"
#include "tbm_element.h"
#include "text_window.h"
#include "window_element.h"

using namespace tessel_test;

namespace {

void frame_cycle(benchmark::State& state, bool fade) {
  tbm_bytes img(xbin_tbm(80, article_rows(25, false)));
  text_window tw;
  window_element root, viewer;
  rectangle_element ground, status;
  tbm_element article;
  root.set_frame(0, 0, 80, 25);
  viewer.set_frame(0, 0, 80, 25, 3);
  ground.set_frame(0, 0, 80, 25, 0);
  article.set_frame(0, 0, 80, 200, 1);
  article.set_tbm(img.image);
  status.set_frame(0, 24, 80, 25, 2);
  for (element* e : {(element*)&ground, (element*)&article, (element*)&status})
    e->set_owner(&viewer), e->show();
  viewer.set_owner(&root);
  viewer.show();
  root.set_owner(&tw);
  root.show();
  coord_t y = 0;
  for (auto _ : state) {
    root.lock_repaint();
    y = (coord_t)(y == -150 ? 0 : y - 1);
    article.set_frame_pos(0, y);
    if (fade)
      article.set_fade((uint8_t)(y & 1 ? 7 : 8));
    root.unlock_repaint();
    tw.present();
  }
  root.set_owner(nullptr);
}

void lock_unlock_present_80x25(benchmark::State& state) {
  frame_cycle(state, false);
}
BENCHMARK(lock_unlock_present_80x25);

void lock_unlock_present_80x25_fade(benchmark::State& state) {
  frame_cycle(state, true);
}
BENCHMARK(lock_unlock_present_80x25_fade);

} // namespace
