// Puts the emulated timer back to its power-on state: time 0, the BIOS
// stand-in installed and its tick count cleared.
#pragma once

namespace tessel_test {
void reset_emulated_time();
} // namespace tessel_test
