// The iCE Draw importer on arbitrary bytes.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tbm_fuzz::check_importer(
      data, size, [&] { return tool_picture::import_idf(data, size); });
  return 0;
}
