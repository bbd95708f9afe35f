// TBM input: the reader's validation, then the tool's decoder, on
// arbitrary bytes behind a well-formed tag.
#include <cstring>

#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(size + 4);
  memcpy(image.data(), "TBMa", 4);
  if (size > 0)
    memcpy(image.data() + 4, data, size);
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_tbm(image.data(), image.size());
  });
  return 0;
}
