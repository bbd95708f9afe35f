// The text importer (code page 437 and UTF-8) on arbitrary bytes.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  tool_picture::import_options options;
  // Both answers to a character without a glyph, and widths from the
  // drawing's own (0) up.
  options.m_width = data[0] % 101;
  options.m_own_width = true;
  options.m_lossy = (data[0] & 0x80) != 0;
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_text(data + 1, size - 1, options);
  });
  return 0;
}
