// The TBM and XBin encoders on arbitrary pictures: the first byte picks the
// width, the second whether black NUL cells are transparent, and each pair
// of bytes after them is a cell.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  int width = 1 + data[0] % 100;
  bool clear_nuls = data[1] & 1;
  size_t cells = (size - 2) / 2;
  if (cells > 4096)
    return 0;
  int height = int((cells + size_t(width) - 1) / size_t(width));
  tool_picture::picture p(width, height);
  for (size_t i = 0; i < cells; ++i) {
    tool_picture::cell_t c = data[2 + 2 * i] | data[3 + 2 * i] << 8;
    p.m_cells[i] = clear_nuls && c == 0 ? tool_picture::c_clear : c;
  }
  tbm_fuzz::check_round_trip(p);
  return 0;
}
