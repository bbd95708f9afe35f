#include "timer.h"

#include "base.h"

namespace aux_timer {
// On a PC these mask interrupts, acknowledge the interrupt controller and
// program the PIT; the host's PIT thread needs none of it.
inline void asm_timer_enter_crit() {}
inline void asm_timer_leave_crit() {}
inline void asm_timer_ackint() {}
inline void asm_timer_outb(uint16_t, uint8_t) {}
inline void asm_timer_outwb(uint16_t port, uint16_t value) {
  asm_timer_outb(port, (uint8_t)value);
  asm_timer_outb(port, (uint8_t)(value >> 8));
}

const uint16_t c_pit_control_port = 0x43;
const uint16_t c_pit_channel0_port = 0x40;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary.
const uint8_t c_pit_channel0_rate = 0x34;

int_handler_t s_pit_bios_handler = nullptr;
uint32_t s_pit_tick_inc = 0x4A9;
uint32_t s_pit_tick_bios_inc = 0x10000;
uint32_t s_pit_tick_count = 0;
std::atomic<uint32_t> s_timer_count{0};
} // namespace aux_timer

void aux_timer::start_timer() {
  s_pit_tick_inc = 1193;
  s_pit_tick_count = 0;
  s_timer_count.store(0, std::memory_order_relaxed);
  asm_timer_enter_crit();
  s_pit_tick_bios_inc = 0x10000;
  s_pit_bios_handler = _dos_getvect(8);
  // The vector store publishes the writes above to the handler's thread.
  _dos_setvect(8, pit_handler_bios_slower);
  asm_timer_outb(c_pit_control_port, c_pit_channel0_rate);
  asm_timer_outwb(c_pit_channel0_port, (uint16_t)s_pit_tick_inc);
  asm_timer_leave_crit();
}

void aux_timer::stop_timer() {
  asm_timer_enter_crit();
  asm_timer_outb(c_pit_control_port, c_pit_channel0_rate);
  asm_timer_outwb(c_pit_channel0_port, (uint16_t)s_pit_tick_bios_inc);
  _dos_setvect(8, s_pit_bios_handler);
  asm_timer_leave_crit();
}

// Counts a millisecond and passes every 65536 accumulated input clocks on to
// the BIOS handler, so the BIOS clock keeps its rate.
void aux_timer::pit_handler_bios_slower() {
  s_timer_count.fetch_add(1, std::memory_order_relaxed);
  s_pit_tick_count += s_pit_tick_inc;
  if (s_pit_tick_count <= 0xFFFF) {
    asm_timer_ackint();
    return;
  }
  s_pit_tick_count -= 0x10000;
  _chain_intr(s_pit_bios_handler);
}

uint32_t timer::now() {
  aux_timer::asm_timer_enter_crit();
  uint32_t n = aux_timer::s_timer_count.load(std::memory_order_relaxed);
  aux_timer::asm_timer_leave_crit();
  return n;
}

uint32_t timer::read_exact_ms(uint32_t min_period_ms) {
  tessel_assert(min_period_ms > 0);
  uint32_t n = now();
  uint32_t d = n - m_last_ms;
  // In 64 bits, so that a period above 2^31 ms cannot wrap the test.
  if (d >= (uint64_t)2 * min_period_ms) {
    uint32_t r = n % min_period_ms;
    m_last_ms = n - r;
    return d - r;
  }
  if (d >= min_period_ms) {
    m_last_ms += min_period_ms;
    return min_period_ms;
  }
  return 0;
}
