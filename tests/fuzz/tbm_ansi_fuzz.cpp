// The ANSI importer on arbitrary bytes; the first byte picks the width.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tbm_fuzz::check_importer_given_width(data, size, tool_picture::import_ansi);
  return 0;
}
