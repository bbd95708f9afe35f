// The tbm tool on the largest shared test picture (80 x 59 cells, the same
// picture as ANSI, XBin and BIN): import, compress, render, PNG.
#include <benchmark/benchmark.h>

#include "common/tool_file_io.h"
#include "picture/import.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "picture/xbin_export.h"
#include "support/testdata.h"

using namespace tool_picture;
using tool_io::read_file;
using tool_io::write_file_atomic;

namespace {

// On false the benchmark is already marked as skipped with an error and *out is untouched, so
// callers only have to return.
bool load(benchmark::State& state, const char* name,
          std::vector<uint8_t>* out) {
  std::string dir = tessel_test::shared_dir();
  if (dir.empty()) {
    state.SkipWithError("shared test data not found (set TESSEL_SHARED_DIR)");
    return false;
  }
  *out = read_file(dir + "/testdata/art/" + name);
  return true;
}

// A failed load gives an empty picture. Callers test for an area of 0 and return before their
// loop.
picture largest(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (!load(state, "ansi/bs-alove.ans", &bytes))
    return picture();
  return import_picture("bs-alove.ans", bytes, import_options());
}

// The file is read once, before the loop, so disk time stays out. Throughput counts bytes of the
// source file, so the rates of the three formats are not per cell: the same picture has a
// different size in each.
void import_file(benchmark::State& state, const char* name) {
  std::vector<uint8_t> bytes;
  if (!load(state, name, &bytes))
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(import_picture(name, bytes, import_options()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_import_ansi(benchmark::State& state) {
  import_file(state, "ansi/bs-alove.ans");
}
void BM_import_xbin(benchmark::State& state) {
  import_file(state, "xbin/bs-alove.xb");
}
void BM_import_bin(benchmark::State& state) {
  import_file(state, "bin/bs-alove.bin");
}

void BM_encode_tbm(benchmark::State& state) {
  picture p = largest(state);
  if (p.area() == 0)
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(encode_tbm(p, tbm_layout::smallest));
  // Items are cells, 80 x 59 = 4720 an iteration, which makes this rate comparable with those of
  // decoding and rendering.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.area()));
}

void BM_decode_tbm(benchmark::State& state) {
  picture p = largest(state);
  if (p.area() == 0)
    return;
  // Encoded once outside the timing, with the layout fixed to xbin rather than left to the
  // smallest, so it is always the xbin decoder that gets measured.
  std::vector<uint8_t> tbm = encode_tbm(p, tbm_layout::xbin);
  for (auto _ : state)
    benchmark::DoNotOptimize(import_tbm(tbm.data(), tbm.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.area()));
}

void BM_export_xbin(benchmark::State& state) {
  picture p = largest(state);
  if (p.area() == 0)
    return;
  // encode_xbin needs somewhere to put this second result; the benchmark does not read it.
  size_t clear;
  for (auto _ : state)
    benchmark::DoNotOptimize(encode_xbin(p, &clear));
}

// The whole of `tbm convert` but the file writing.
void BM_convert_ansi_to_tbm(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (!load(state, "ansi/bs-alove.ans", &bytes))
    return;
  for (auto _ : state) {
    // Importing belongs inside the loop here, unlike in BM_encode_tbm, because the sum of both
    // steps is wanted.
    picture p = import_picture("bs-alove.ans", bytes, import_options());
    benchmark::DoNotOptimize(encode_tbm(p, tbm_layout::smallest));
  }
}

void BM_render_pixels(benchmark::State& state) {
  picture p = largest(state);
  if (p.area() == 0)
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(render_picture(p, int(state.range(0))));
  // Counted in cells, not pixels, so the runs with arguments 1 and 2 are rated on the same amount
  // of input.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.area()));
}

// The whole of `tbm render` but the file writing.
void BM_render_png(benchmark::State& state) {
  picture p = largest(state);
  if (p.area() == 0)
    return;
  // Rendering is repeated for each PNG, so subtracting BM_render_pixels with argument 1 leaves
  // roughly the cost of the PNG encoding.
  for (auto _ : state)
    benchmark::DoNotOptimize(encode_png(render_picture(p, 1)));
}

} // namespace

BENCHMARK(BM_import_ansi);
BENCHMARK(BM_import_xbin);
BENCHMARK(BM_import_bin);
BENCHMARK(BM_encode_tbm);
BENCHMARK(BM_decode_tbm);
BENCHMARK(BM_export_xbin);
BENCHMARK(BM_convert_ansi_to_tbm);
BENCHMARK(BM_render_pixels)->Arg(1)->Arg(2);
BENCHMARK(BM_render_png);
