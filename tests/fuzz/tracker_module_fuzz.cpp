// The tracker module check on arbitrary bytes: it must never read outside
// them, and a module it passes has a format and a title it can tell.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tracker_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that any read past them is caught.
  std::vector<uint8_t> copy(data, data + size);
  const tracker_module::check_result r =
      tracker_module::check(copy.data(), copy.size());
  if (r.ok() && r.m_format == tracker_module::format_none)
    __builtin_trap();
  char title[32];
  tracker_module::title(copy.data(), copy.size(), title, sizeof title);
  if (strlen(title) >= sizeof title)
    __builtin_trap();
  return 0;
}
