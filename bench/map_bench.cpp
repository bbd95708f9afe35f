// Name lookups in a map keyed by pooled strings, the submenu screen's
// index of its sections, at a size well above what an issue holds.
#include "map.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "imstring.h"

namespace {

void bm_find_imstring_key(benchmark::State& state) {
  imstring::setup();
  {
    const int n = 500;
    map<imstring, int> m;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      names.push_back("s" + std::to_string((i * 7919) % n) + ".cfg");
      m.insert(imstring::copy(names.back().c_str(), SEGSIZE_INVALID), i);
    }
    // Static handles on separate copies of the texts: every lookup compares
    // the bytes, never just the pointers.
    std::vector<imstring> probes;
    for (const std::string& name : names)
      probes.push_back(imstring(name.c_str()));
    size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(m.find(probes[i]));
      if (++i == probes.size())
        i = 0;
    }
  }
  imstring::teardown();
}
BENCHMARK(bm_find_imstring_key);

} // namespace
