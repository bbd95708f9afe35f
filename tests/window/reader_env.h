// How a test starts the real reader: its time-outs and environment. The
// test's target defines TESSEL_SANITIZED, TESSEL_TSAN_OPTIONS and
// TESSEL_LP_NUM_THREADS (tests/window/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

namespace tessel_window {

// Sanitized builds start and draw several times slower.
const double c_slowdown = TESSEL_SANITIZED ? 4.0 : 1.0;
const double c_start_timeout_s = 30.0 * c_slowdown;

// The system's dbus and Mesa libraries keep a few blocks for the whole
// process, which LeakSanitizer would report at exit (the reader's own
// allocations are leak-checked by the unit tests); Mesa's uninstrumented
// software renderer needs the suppressions in tsan_mesa.supp. By default
// llvmpipe starts a rasteriser thread per core, in every reader at once.
const std::vector<std::string> c_reader_env = {
    "ASAN_OPTIONS=detect_leaks=0", "TSAN_OPTIONS=" TESSEL_TSAN_OPTIONS,
    "LP_NUM_THREADS=" TESSEL_LP_NUM_THREADS};

} // namespace tessel_window
