// The fuzz targets' seeds that are bytes made in code rather than files of
// the tree: small sound inputs built with the same encoders the tests and
// tools use, so that each can be read here instead of as hex. The fuzz
// build's write_fuzz_seeds writes them for scripts/fuzz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel_test {

struct fuzz_seed {
  std::string target; // the fuzz target, e.g. "tbm_fuzz"
  std::string name;   // the seed's file name in that target's corpus
  std::vector<uint8_t> bytes;
};

// The submenu_config_fuzz input: a two-byte little-endian length, that many
// bytes of "menu.cfg", then the section file "s".
std::vector<uint8_t>
menu_and_section_input(const std::vector<uint8_t>& menu,
                       const std::vector<uint8_t>& section);

std::vector<fuzz_seed> fuzz_seeds();

} // namespace tessel_test
