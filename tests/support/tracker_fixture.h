// A small sound tracker module made in code, for the tests of the tools
// that pack an issue's music: a ProTracker "M.K." file of one empty pattern
// and no samples, with a title, and a SAUCE record when credits are given.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessel_test {

inline std::vector<uint8_t> small_module(const std::string& title,
                                         size_t padding = 0) {
  const size_t header = 20 + 31 * 30 + 2 + 128 + 4;
  std::vector<uint8_t> b(header + 1024 + padding, 0);
  memcpy(b.data(), title.data(), title.size() < 20 ? title.size() : 20);
  b[950] = 1; // one pattern in the song, pattern 0
  memcpy(b.data() + 1080, "M.K.", 4);
  return b;
}

} // namespace tessel_test
