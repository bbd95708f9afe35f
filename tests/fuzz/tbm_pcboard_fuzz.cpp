// The PCBoard importer on arbitrary bytes; the first byte picks the width.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  tool_picture::import_options options;
  options.m_width = data[0] % 3 == 0 ? 0 : 1 + data[0];
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_pcboard(data + 1, size - 1, options);
  });
  return 0;
}
