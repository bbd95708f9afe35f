// The text importer (code page 437 and UTF-8) on arbitrary bytes.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  tool_picture::import_options options;
  options.m_width = 1 + data[0] % 100;
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_text(data + 1, size - 1, options);
  });
  return 0;
}
