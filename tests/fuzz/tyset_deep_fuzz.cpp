// The typesetter on long articles: run with a -max_len large enough for
// Markdown nested tens of thousands deep (scripts/fuzz seeds it with such
// files), the depth at which a recursive walk would overflow its stack.
#include "tyset_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tyset_fuzz::check_typeset(data, size);
  return 0;
}
