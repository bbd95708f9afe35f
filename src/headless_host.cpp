/*
 * Runs a program on emulated time by standing behind the sim::step_* hooks. run() resets the
 * shared sim state, publishes the session through s_running and calls the program; its polls, idle
 * passes and frames then come back to the session. A poll delivers due keys and close requests
 * without moving time, while an idle pass takes due captures, moves the clock 5 ms and delivers
 * again. Results are read from the session after run() returns.
 */
#include "headless_host.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "application.h"

namespace aux_headless_host {
// The emulated milliseconds one idle pass stands for: the real host's
// sleep between passes.
const uint32_t c_idle_ms = 5;
const uint32_t c_default_limit_ms = 600000;
const uint32_t c_limit_grace_ms = 10000;

// Not owned. It is set only while run() is inside program(), so the hooks must cope with null.
headless_host::session* s_running = nullptr;

void copy_screen(headless_host::screen_t* out) {
  std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
  memcpy(out->data(), sim::dummy_screen, sizeof sim::dummy_screen);
}
} // namespace aux_headless_host

using namespace aux_headless_host;

void sim::step_poll() {
  if (s_running)
    s_running->on_poll();
}

void sim::step_idle() {
  if (s_running)
    s_running->on_idle();
  else
    sim::advance_time_to(sim::now_ms + c_idle_ms);
}

void sim::step_animate(uint32_t) {}

void sim::step_frame() {
  sim::drawn_to_buf_seq++;
  if (s_running)
    s_running->on_frame_published();
}

namespace headless_host {

session::session()
    : m_limit_ms(c_default_limit_ms), m_limit_reached(false), m_ran(false),
      m_frame_count(0), m_end_ms(0) {
  m_start_screen.fill(sim::start_screen_termel);
  m_last_frame = m_start_screen;
}

// Destroying a running session would leave the hooks with a dangling pointer.
session::~session() { tessel_assert(s_running != this); }

void session::press_key(uint32_t at_ms, key_code_t key) {
  // After every key of the same time: they keep the order they were given.
  auto after = std::upper_bound(
      m_keys.begin(), m_keys.end(), at_ms,
      [](uint32_t t, const key_press& k) { return t < k.at_ms; });
  m_keys.insert(after, key_press{at_ms, key});
}

void session::request_close(uint32_t at_ms) { m_close_ms.push_back(at_ms); }

void session::capture_at(uint32_t at_ms) {
  // Kept sorted because on_idle() looks only at the front entry.
  m_capture_ms.insert(
      std::upper_bound(m_capture_ms.begin(), m_capture_ms.end(), at_ms), at_ms);
}

void session::on_frame(frame_callback_t callback) {
  m_callback = std::move(callback);
}

void session::set_start_screen(const screen_t& cells) {
  m_start_screen = cells;
  m_last_frame = cells;
}

void session::set_time_limit(uint32_t limit_ms) { m_limit_ms = limit_ms; }

void session::run(host_program_t program) {
  tessel_assert(program);
  tessel_assert(!m_ran);
  tessel_assert(s_running == nullptr);
  m_ran = true;
  sim::now_ms = 0;
  sim::pit_tick_counter = 0;
  sim::pit_int_handler = sim::pit_tick_counter_int_handler;
  sim::last_key = 0;
  {
    std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
    memcpy(sim::dummy_screen, m_start_screen.data(), sizeof sim::dummy_screen);
  }
  s_running = this;
  // Events scripted for time 0 are delivered before the program's first step.
  deliver_due();
  program();
  s_running = nullptr;
  m_end_ms = sim::now_ms;
  // With a capture due at 5000 and a program that returns at 4000, the copy is recorded with
  // time_ms 4000.
  while (!m_capture_ms.empty()) {
    m_capture_ms.pop_front();
    take_capture(m_end_ms);
  }
}

void session::deliver_due() {
  uint32_t now = sim::now_ms;
  if (!m_keys.empty() && m_keys.front().at_ms <= now &&
      sim::last_key.load() == 0) {
    sim::last_key = m_keys.front().key;
    m_keys.pop_front();
  }
  bool close = false;
  for (uint32_t& at_ms : m_close_ms)
    if (at_ms <= now) {
      close = true;
      // Marks the request as used; otherwise it would ask for a close again on every later pass.
      at_ms = UINT32_MAX;
    }
  if (!m_limit_reached && now >= m_limit_ms) {
    m_limit_reached = true;
    close = true;
  }
  if (close)
    application::do_external_abort();
  // With the default limit the close is asked for at 600000 ms, and the assertion fails from
  // 610000 ms on.
  if (m_limit_reached)
    tessel_assert(now - m_limit_ms < c_limit_grace_ms);
}

void session::take_capture(uint32_t time_ms) {
  capture c;
  c.time_ms = time_ms;
  copy_screen(&c.cells);
  m_captures.push_back(c);
}

void session::on_poll() { deliver_due(); }

void session::on_idle() {
  // Captures come before the clock moves, so one due at 1500 shows the work done for 1500, not the
  // effect of a key delivered at 1505.
  while (!m_capture_ms.empty() && m_capture_ms.front() <= sim::now_ms) {
    m_capture_ms.pop_front();
    take_capture(sim::now_ms);
  }
  sim::advance_time_to(sim::now_ms + c_idle_ms);
  deliver_due();
}

void session::on_frame_published() {
  m_frame_count++;
  copy_screen(&m_last_frame);
  if (m_callback)
    m_callback(sim::now_ms, m_last_frame);
}

} // namespace headless_host
