// The typesetter on short articles, where most of its paths show: run with
// a small -max_len (scripts/fuzz), so that each input is quick to set.
#include "tyset_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tyset_fuzz::check_typeset(data, size);
  return 0;
}
