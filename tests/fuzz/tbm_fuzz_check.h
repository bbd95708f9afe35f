// What every tbm importer's fuzz target checks: bad input is refused with
// a tool_error and nothing else, and whatever is accepted is a sound
// picture; a sample of the accepted pictures survives the encoders exactly.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "picture/import.h"
#include "picture/picture.h"
#include "picture/runs.h"
#include "picture/tbm_codec.h"
#include "picture/xbin_export.h"

namespace tbm_fuzz {

#define TBM_FUZZ_CHECK(cond)                                                   \
  do {                                                                         \
    if (!(cond))                                                               \
      abort();                                                                 \
  } while (0)

// The encoders on one picture: both TBM layouts decode back to its cells,
// and its XBin export keeps its width and, without transparency, its cells.
inline void check_round_trip(const tool_picture::picture& p) {
  for (tool_picture::tbm_layout layout :
       {tool_picture::tbm_layout::smallest, tool_picture::tbm_layout::plain}) {
    std::vector<uint8_t> tbm;
    try {
      tbm = tool_picture::encode_tbm(p, layout);
    } catch (const tool_cli::tool_error&) {
      continue; // beyond what the reader can show
    }
    // Its SAUCE record, when it can be written, follows the chunk, and the
    // reader takes the picture all the same.
    try {
      tool_picture::append_tbm_sauce(p, &tbm);
    } catch (const tool_cli::tool_error&) {
    }
    tool_picture::picture back =
        tool_picture::import_tbm(tbm.data(), tbm.size());
    TBM_FUZZ_CHECK(back.m_cells == p.m_cells);
  }
  size_t clear = 0;
  std::vector<uint8_t> xb = tool_picture::encode_xbin(p, &clear);
  tool_picture::picture again = tool_picture::import_xbin(xb.data(), xb.size());
  TBM_FUZZ_CHECK(again.m_width == p.m_width);
  if (clear == 0)
    TBM_FUZZ_CHECK(again.m_cells == p.m_cells);
}

// The round trip costs tens of times what an import does, so an importer's
// target checks it on one input in c_round_trip_share, picked by a hash of
// the input's bytes, so that a saved input repeats the check (a hash of the
// picture would pick every input that only differs where the importer
// ignores it, a font for one); tbm_round_trip_fuzz checks every picture.
const uint32_t c_round_trip_share = 256;

// The standard library's hash, compiled without the fuzzer's comparison
// hooks: a loop here, instrumented, cost as much as the import of an
// 8 KB input.
inline bool picked_for_round_trip(const uint8_t* data, size_t size) {
  const size_t h = std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return h % c_round_trip_share == 0;
}

// Imports the input with import() and checks the result.
template <typename TImport>
void check_importer(const uint8_t* data, size_t size, TImport import) {
  tool_picture::picture p;
  try {
    p = import();
  } catch (const tool_cli::tool_error&) {
    return;
  }
  TBM_FUZZ_CHECK(p.m_width > 0 && p.m_height > 0);
  TBM_FUZZ_CHECK(p.area() == size_t(p.m_width) * size_t(p.m_height));
  TBM_FUZZ_CHECK(p.area() <= tool_picture::c_import_area_max);
  // Small pictures only, where a round trip is quick.
  if (p.area() <= 4096 && picked_for_round_trip(data, size))
    check_round_trip(p);
}

// The importers whose width may be given: the first byte picks it, the
// importer's own for one input in three, and the rest is the file.
template <typename TImport>
void check_importer_given_width(const uint8_t* data, size_t size,
                                TImport import) {
  if (size == 0)
    return;
  tool_picture::import_options options;
  options.m_width = data[0] % 3 == 0 ? 0 : 1 + data[0];
  check_importer(data, size,
                 [&] { return import(data + 1, size - 1, options); });
}

} // namespace tbm_fuzz
