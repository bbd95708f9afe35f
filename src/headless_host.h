// The headless host: runs a program (tessel_main or any other) on the
// calling thread with no window and no PIT thread. Time is emulated: each
// idle pass delivers the 5 ms the real host would sleep, through
// sim::advance_time_to. A session scripts a run: keys pressed at chosen
// emulated times, the window's close request, copies of the screen at
// chosen times or at every published frame.
//
//   headless_host::session s;
//   s.press_key(1200, c_key_enter);
//   s.capture_at(1500);
//   s.request_close(4000);
//   s.run(tessel_main);
//   s.captures()[0].cells ...
//
// Outside a session the hooks only keep time and count frames, which is
// what the unit tests of the program logic need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "keyboard.h"
#include "tessel.h"

namespace headless_host {

typedef std::array<termel_t, sim::screen_cells> screen_t;

// A copy of the text screen and the emulated time it was taken at.
struct capture {
  uint32_t time_ms;
  screen_t cells;
};

// Called at every published frame (sim::step_frame) with the emulated time
// and a copy of the screen.
typedef std::function<void(uint32_t time_ms, const screen_t& cells)>
    frame_callback_t;

class session {
public:
  session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;
  ~session();

  // The script, set before run(). Times are emulated milliseconds from the
  // start of the run; entries of each kind may be given in any order.
  //
  // A key reaches the program's one-key mailbox at the first pass at or
  // after at_ms at which the mailbox is empty, so keys of one script are
  // never lost to each other; at most one key arrives per pass.
  void press_key(uint32_t at_ms, key_code_t key);
  // The window's close button (application::do_external_abort).
  void request_close(uint32_t at_ms);
  // The screen as it stands at the first idle pass at or after at_ms, once
  // the program has done its work for that time. A capture still due when
  // the program ends is taken from the final screen, at the end time.
  void capture_at(uint32_t at_ms);
  void on_frame(frame_callback_t callback);
  // What the screen shows when the program starts (by default every cell
  // is sim::start_screen_termel, as in the window).
  void set_start_screen(const screen_t& cells);
  // A run still going at limit_ms is asked to close; one that then runs
  // another 10 s stops the process. The default is 10 emulated minutes.
  void set_time_limit(uint32_t limit_ms);

  // Resets emulated time, the timer vector and the key mailbox, fills the
  // start screen, then runs program on this thread until it returns. One
  // session runs once, and only one session runs at a time.
  void run(host_program_t program);

  // The captures, in the order of their times.
  const std::vector<capture>& captures() const { return m_captures; }
  // The screen at the last published frame (the start screen if none).
  const screen_t& last_frame() const { return m_last_frame; }
  uint32_t frame_count() const { return m_frame_count; }
  // Emulated time when the program returned.
  uint32_t end_ms() const { return m_end_ms; }
  // Keys of the script the program never took.
  size_t keys_left() const { return m_keys.size(); }

  // The hooks' side; called by sim::step_* while this session runs.
  void on_poll();
  void on_idle();
  void on_frame_published();

private:
  struct key_press {
    uint32_t at_ms;
    key_code_t key;
  };

  void deliver_due();
  void take_capture(uint32_t time_ms);

  std::deque<key_press> m_keys;
  std::vector<uint32_t> m_close_ms;
  std::deque<uint32_t> m_capture_ms;
  frame_callback_t m_callback;
  screen_t m_start_screen;
  uint32_t m_limit_ms;
  bool m_limit_reached;
  bool m_ran;

  std::vector<capture> m_captures;
  screen_t m_last_frame;
  uint32_t m_frame_count;
  uint32_t m_end_ms;
};

} // namespace headless_host
