// Lookups by name in a loaded archive (one Fletcher-16, a few bin probes, a
// string comparison per candidate), validation of a tall article image, and
// the archive writer's cost for a whole issue's worth of files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resource_manager.h"
#include "tyar/tyar_archive.h"

namespace {

// Names differ through i, while i % 7 spreads them over seven folders. File 8 is
// "1section/article8.tbm" with 208 bytes of value 8.
std::vector<tyar_tool::resource> issue_files(int count) {
  std::vector<tyar_tool::resource> files;
  for (int i = 0; i < count; i++)
    files.push_back(
        {std::to_string(i % 7) + "section/article" + std::to_string(i) + ".tbm",
         tyar_tool::bytes_t(200 + i, (unsigned char)i)});
  return files;
}

// An archive of 500 files, loaded once for every lookup benchmark.
const std::vector<std::string>& loaded_names() {
  // The static's initializer runs on the first call only, so later callers reuse the archive that
  // is already loaded.
  static std::vector<std::string> names = [] {
    auto files = issue_files(500);
    std::vector<std::string> n;
    for (const auto& f : files)
      n.push_back(f.name);
    tyar_tool::bytes_t bytes;
    std::string error;
    if (!tyar_tool::try_build(files, &bytes, &error))
      abort();
    // mkstemp writes the chosen name into this array, so it must be writable.
    char path[] = "/tmp/tessel-bench-XXXXXX";
    int fd = mkstemp(path);
    if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
      abort();
    close(fd);
    resource_manager::setup(imstring(path));
    unlink(path);
    return n;
  }();
  return names;
}

void fetch_data_hit(benchmark::State& state) {
  std::vector<imstring> names;
  // The handles point at text in the static vector, which outlives them.
  for (const auto& n : loaded_names())
    names.push_back(imstring(n.c_str()));
  size_t i = 0;
  for (auto _ : state) {
    immutable data;
    benchmark::DoNotOptimize(resource_manager::fetch_data(names[i], &data));
    i = (i + 1) % names.size();
  }
  state.counters["window"] = resource_manager::archive_hash_neighbor_count;
}
BENCHMARK(fetch_data_hit);

void fetch_data_miss(benchmark::State& state) {
  // Called for its side effect: the archive must be loaded even when a filter runs this benchmark
  // alone.
  loaded_names();
  imstring name("0section/not-there.tbm");
  for (auto _ : state) {
    immutable data;
    benchmark::DoNotOptimize(resource_manager::fetch_data(name, &data));
  }
}
BENCHMARK(fetch_data_miss);

// An 80-column article of 400 rows, each of 20 runs of 4 cells.
void validate_article(benchmark::State& state) {
  const unsigned width = 80, height = 400;
  // Four tag bytes, then room for the size, which is filled in once the rest is known.
  std::vector<unsigned char> b = {'T', 'B', 'M', 'a', 0, 0, 0, 0};
  std::vector<unsigned char> row;
  // The top two bits repeat both character and attribute, and the low six hold the count less one:
  // 3 means 4 cells, so 20 runs make 80 columns in 60 bytes.
  for (unsigned r = 0; r < 20; r++)
    row.insert(row.end(), {(unsigned char)(0xC0 | 3), 'x', 7});
  auto put16 = [&](unsigned v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
  };
  put16(width);
  put16(height);
  put16(tbm_format_xbin);
  // Offsets count from the start of this 800-byte table: even rows use the row data at 800, odd
  // rows the second copy at 860.
  for (unsigned y = 0; y < height; y++)
    put16(2 * height + (y % 2) * (unsigned)row.size());
  b.insert(b.end(), row.begin(), row.end());
  b.insert(b.end(), row.begin(), row.end());
  // The size leaves out the 8 bytes of tag and size: 934 - 8 = 926.
  uint32_t size = (uint32_t)b.size() - 8;
  memcpy(&b[4], &size, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tbm_aux::validate(unpacker(b.data(), (segsize_t)b.size())));
}
BENCHMARK(validate_article);

void build_archive(benchmark::State& state) {
  auto files = issue_files((int)state.range(0));
  for (auto _ : state) {
    tyar_tool::bytes_t bytes;
    std::string error;
    benchmark::DoNotOptimize(tyar_tool::try_build(files, &bytes, &error));
  }
}
BENCHMARK(build_archive)->Arg(50)->Arg(500);

} // namespace
