// What every tbm importer's fuzz target checks: bad input is refused with
// a tool_error and nothing else, and whatever is accepted survives the
// encoders exactly.
#pragma once

#include <cstdlib>

#include "import.h"
#include "picture.h"
#include "runs.h"
#include "tbm_codec.h"
#include "xbin_export.h"

namespace tbm_fuzz {

#define TBM_FUZZ_CHECK(cond)                                                   \
  do {                                                                         \
    if (!(cond))                                                               \
      abort();                                                                 \
  } while (0)

template <typename TImport> void check_importer(TImport import) {
  tool_picture::picture p;
  try {
    p = import();
  } catch (const tool_cli::tool_error&) {
    return;
  }
  TBM_FUZZ_CHECK(p.m_width > 0 && p.m_height > 0);
  TBM_FUZZ_CHECK(p.area() == size_t(p.m_width) * size_t(p.m_height));
  TBM_FUZZ_CHECK(p.area() <= tool_picture::c_import_area_max);
  // The encoders are checked on small pictures, where a run is quick.
  if (p.area() > 4096)
    return;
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

} // namespace tbm_fuzz
