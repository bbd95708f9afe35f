// The millisecond clock: one free-running 32-bit counter driven by the timer
// interrupt (reprogrammed to about 1000 Hz, the BIOS handler still fed at
// its own rate), and marks on it that measure elapsed time.
#pragma once

#include <atomic>
#include <cstdint>

#include "tessel.h"

namespace aux_timer {
extern int_handler_t s_pit_bios_handler;
extern uint32_t s_pit_tick_inc;      // PIT input clocks per timer tick
extern uint32_t s_pit_tick_bios_inc; // PIT input clocks per BIOS tick
extern uint32_t s_pit_tick_count;    // input clocks since the BIOS last ran
// Written by the interrupt handler, read by the program thread.
extern std::atomic<uint32_t> s_timer_count;

void start_timer();
void stop_timer();
void pit_handler_bios_slower();
} // namespace aux_timer

class timer {
public:
  timer() : m_last_ms(now()) {}

  // Elapsed time since the mark, which moves to now.
  uint32_t read_ms() {
    uint32_t n = now();
    uint32_t d = n - m_last_ms;
    m_last_ms = n;
    return d;
  }
  uint32_t peek_ms() const { return now() - m_last_ms; }
  // Whole periods of elapsed time: 0 before one period, exactly one period
  // before two (the excess stays for the next call), and after a longer gap
  // up to the last multiple of the period on the absolute counter.
  uint32_t read_exact_ms(uint32_t min_period_ms);

  static uint32_t now();
  static void setup() { aux_timer::start_timer(); }
  static void teardown() { aux_timer::stop_timer(); }

private:
  uint32_t m_last_ms;
};
