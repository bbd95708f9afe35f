/*
 * Resets the clock, the tick count and the interrupt handler together.
 */
#include "support/emulated_time.h"

#include "tessel.h"

void tessel_test::reset_emulated_time() {
  sim::now_ms = 0;
  sim::pit_tick_counter = 0;
  sim::pit_int_handler = sim::pit_tick_counter_int_handler;
}
