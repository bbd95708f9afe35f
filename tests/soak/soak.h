// The soak driver: the whole reader on the headless host under random keys,
// run after run, for a number of emulated minutes or keys. Keys lean toward
// the reader's own (arrows, pages, Enter, Escape, the prompt's letters),
// with bursts of many keys taken as fast as the loop takes them, long idle
// gaps and now and then a stalled frame or a closed window. After every
// frame it checks that
//   - requested and active navigation agree, and the screens shown are
//     exactly the active ones down to the first opaque one;
//   - the screens the navigation state names are active, and a screen left
//     active without it is only sliding out;
//   - a screen that has rested (unchanged, no key) shows no unpainted cell;
//   - the string pool's use never grows from one visit of a state to the
//     next.
// Every run must end with the reader's farewell and no live string. A soak
// is a function of its seed alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard.h"

namespace tessel_soak {

struct options {
  uint64_t seed = 1;
  // The soak ends after this much emulated time or this many keys taken,
  // whichever comes first (0: no limit on keys).
  uint64_t emulated_ms = 60 * 1000;
  uint64_t max_keys = 0;
};

// A key the program took, and when.
struct taken_key {
  uint32_t run;
  uint32_t time_ms;
  key_code_t key;
};

struct report {
  bool ok = true;
  std::string failure; // the first check that failed
  uint32_t runs = 0;
  uint64_t keys = 0;
  uint64_t emulated_ms = 0;
  uint64_t frames = 0;
  uint32_t pool_high_water = 0;      // bytes
  std::vector<taken_key> last_keys;  // oldest first
  std::vector<key_code_t> next_keys; // the script's keys after them
};

// The number of keys a report keeps.
const size_t c_last_keys = 24;

// Runs the soak in this process, in the working folder, which holds the
// magazine's "tessel.tya". A failed check ends it; an assertion in the
// reader stops the process.
report run(const options& o);

// Runs the soak in a child process with its standard error in log_path, so
// that a reader that stops (an assertion, a sanitizer, a crash) is reported
// too: with the seed, the last keys and the tail of its log.
report run_isolated(const options& o, const std::string& log_path);

// The report in a few lines; a failure names the seed and the last keys.
std::string describe(const options& o, const report& r);

} // namespace tessel_soak
