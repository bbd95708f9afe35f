// The archive tool's checks on arbitrary bytes: verify and the loadability
// check must report, never crash or read outside the file, and agree on
// what the reader could load.
#include <cstdint>
#include <cstring>

#include "tyar/tyar_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > tyar::archive_size_max + 1)
    return 0;
  tyar_tool::bytes_t bytes(data, data + size);
  // The magic is always right so that the fuzzer gets past it.
  if (size >= sizeof(tyar::header_magic_v0))
    memcpy(bytes.data(), tyar::header_magic_v0, sizeof(tyar::header_magic_v0));
  std::vector<std::string> problems = tyar_tool::verify(bytes);
  tyar::layout a;
  std::string unloadable = tyar_tool::check_loadable(bytes, &a);
  // What verify passes, the reader loads.
  if (problems.empty() && !unloadable.empty())
    __builtin_trap();
  return 0;
}
