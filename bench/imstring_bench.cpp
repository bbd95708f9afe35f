// The string pool under a realistic load: about half of it taken by texts
// of mixed lengths with holes between them, as after loading the menus.
#include "imstring.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

struct half_full_pool {
  std::vector<imstring> kept;

  half_full_pool() {
    imstring::setup();
    std::vector<imstring> all;
    for (int i = 0; i < 900; ++i)
      all.push_back(imstring::format("%0*d", 3 + (i * 7) % 30, i));
    // Every third string goes again, leaving holes all over the used part.
    for (size_t i = 0; i < all.size(); ++i)
      if (i % 3 != 1)
        kept.push_back(all[i]);
  }
  ~half_full_pool() {
    kept.clear();
    imstring::teardown();
  }
  unsigned used_bytes() const {
    unsigned free_bytes = 0;
    for (aux_imstring::dynamic_header_ptr_t h = aux_imstring::s_first_free; h;
         h = aux_imstring::next_free(h))
      free_bytes += h->size + aux_imstring::s_str_offset;
    return aux_imstring::s_dynamic_pool_size - free_bytes;
  }
};

void bm_copy_and_release(benchmark::State& state) {
  half_full_pool pool;
  std::string text(state.range(0), 'n');
  for (auto _ : state) {
    imstring s = imstring::copy(text.c_str(), SEGSIZE_INVALID);
    benchmark::DoNotOptimize(s.c_str());
  }
  state.counters["pool_used_bytes"] = pool.used_bytes();
}
BENCHMARK(bm_copy_and_release)->Arg(8)->Arg(24)->Arg(200);

void bm_handle_copy(benchmark::State& state) {
  half_full_pool pool;
  imstring s = imstring::copy("submenu/article.tbm", SEGSIZE_INVALID);
  for (auto _ : state) {
    imstring t(s);
    benchmark::DoNotOptimize(t.c_str());
  }
}
BENCHMARK(bm_handle_copy);

} // namespace
