#include "headless_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "application.h"
#include "keyboard.h"
#include "support/death.h"
#include "support/emulated_time.h"
#include "support/fixture_magazine.h"
#include "tessel.h"

namespace {

// What the echo program saw: each key with the emulated time it was read.
struct key_seen {
  uint32_t at_ms;
  key_code_t key;
  bool operator==(const key_seen& o) const {
    return at_ms == o.at_ms && key == o.key;
  }
};
std::vector<key_seen> s_seen;

// Writes the character of each key it reads into the next cell of the top
// row and publishes a frame, until the window is closed.
void echo_program() {
  int column = 0;
  while (!application::s_quitting) {
    sim::step_poll();
    if (keyboard::key_event_available()) {
      key_code_t key = keyboard::read_key_event();
      s_seen.push_back({sim::now_ms, key});
      {
        std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
        sim::dummy_screen[column++] = termel::from((char)key, 15, 1);
      }
      sim::step_frame();
    }
    sim::step_idle();
  }
}

// Never reads a key; ends when the window is closed.
void stuck_until_quit() {
  while (!application::s_quitting)
    sim::step_idle();
}

// Never reads a key and never looks at the close request.
void stuck_program() {
  for (;;)
    sim::step_idle();
}

class headless_host_run : public testing::Test {
protected:
  void SetUp() override {
    application::s_quitting = false;
    s_seen.clear();
  }
  void TearDown() override {
    application::s_quitting = false;
    tessel_test::reset_emulated_time();
  }
};

TEST_F(headless_host_run, keys_arrive_at_their_times_one_per_pass) {
  headless_host::session s;
  // Out of order on purpose; the two at 100 ms keep their given order.
  s.press_key(300, 'c');
  s.press_key(100, 'a');
  s.press_key(100, 'b');
  s.press_key(0, 'z');
  s.request_close(500);
  s.run(echo_program);
  std::vector<key_seen> expected = {
      {0, 'z'}, {100, 'a'}, {105, 'b'}, {300, 'c'}};
  EXPECT_EQ(s_seen, expected);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_EQ(s.frame_count(), 4u);
  EXPECT_EQ(s.end_ms(), 500u);
}

TEST_F(headless_host_run, a_key_waits_while_the_mailbox_is_full) {
  headless_host::session s;
  s.press_key(10, 'a');
  s.press_key(10, 'b');
  s.request_close(50);
  // The mailbox is never read: the first key stays in it, the second waits.
  s.run(stuck_until_quit);
  EXPECT_EQ(sim::last_key.load(), 'a');
  EXPECT_EQ(s.keys_left(), 1u);
}

TEST_F(headless_host_run, captures_show_the_screen_at_their_times) {
  headless_host::session s;
  s.press_key(100, 'x');
  s.press_key(200, 'y');
  s.capture_at(150);
  s.capture_at(0);
  s.capture_at(200);
  s.capture_at(900); // after the end: the final screen
  s.request_close(400);
  s.run(echo_program);
  const std::vector<headless_host::capture>& c = s.captures();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].time_ms, 0u);
  EXPECT_EQ(c[0].cells[0], sim::start_screen_termel);
  EXPECT_EQ(c[1].time_ms, 150u);
  EXPECT_EQ(c[1].cells[0], termel::from('x', 15, 1));
  EXPECT_EQ(c[1].cells[1], sim::start_screen_termel);
  // The key of 200 ms is read in the pass of 200 ms, before the capture.
  EXPECT_EQ(c[2].time_ms, 200u);
  EXPECT_EQ(c[2].cells[1], termel::from('y', 15, 1));
  EXPECT_EQ(c[3].time_ms, 400u);
  EXPECT_EQ(c[3].cells, s.last_frame());
}

TEST_F(headless_host_run, every_published_frame_reaches_the_callback) {
  headless_host::session s;
  std::vector<std::pair<uint32_t, termel_t>> frames;
  s.on_frame([&](uint32_t time_ms, const headless_host::screen_t& cells) {
    frames.push_back({time_ms, cells[frames.size()]});
  });
  s.press_key(20, 'p');
  s.press_key(45, 'q');
  s.request_close(60);
  s.run(echo_program);
  std::vector<std::pair<uint32_t, termel_t>> expected = {
      {20, termel::from('p', 15, 1)}, {45, termel::from('q', 15, 1)}};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(s.last_frame()[1], termel::from('q', 15, 1));
}

TEST_F(headless_host_run, the_program_starts_on_the_start_screen) {
  headless_host::session s;
  headless_host::screen_t start;
  start.fill(termel::from('#', 4, 0));
  s.set_start_screen(start);
  s.capture_at(0);
  s.request_close(5);
  s.run(echo_program);
  ASSERT_EQ(s.captures().size(), 1u);
  EXPECT_EQ(s.captures()[0].cells, start);
}

TEST_F(headless_host_run, a_run_starts_at_emulated_time_zero) {
  sim::now_ms = 12345;
  headless_host::session s;
  s.request_close(1000);
  s.run(echo_program);
  EXPECT_EQ(s.end_ms(), 1000u);
  EXPECT_EQ(sim::pit_int_handler.load(), &sim::pit_tick_counter_int_handler);
}

// The reader itself, on the fixture magazine in a folder of its own: at
// rest in the intro, the logo shows over the start-up screen, and the close
// request ends the run.
TEST_F(headless_host_run, the_reader_runs_on_the_fixture_magazine) {
  std::string dir = std::string(TESSEL_BINARY_DIR) + "/headless_host_XXXXXX";
  ASSERT_NE(mkdtemp(&dir[0]), nullptr);
  std::string error;
  ASSERT_TRUE(
      tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error))
      << error;
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  headless_host::session s;
  s.capture_at(3000);
  s.request_close(4000);
  s.run(tessel_main);

  EXPECT_EQ(chdir(old_dir), 0);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(s.end_ms(), 4000u);
  EXPECT_GT(s.frame_count(), 0u);
  ASSERT_EQ(s.captures().size(), 1u);
  const headless_host::screen_t& cells = s.captures()[0].cells;
  const tessel_test::fixture_picture& logo =
      tessel_test::fixture_picture_named("assets/intro.tbm");
  const int x0 = (80 - logo.width) / 2, y0 = (25 - logo.height) / 2;
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++) {
      bool in_logo = x >= x0 && x < x0 + logo.width && y >= y0 &&
                     y < y0 + logo.height &&
                     !logo.clear_at((coord_t)(x - x0), (coord_t)(y - y0));
      termel_t expected = in_logo
                              ? logo.at((coord_t)(x - x0), (coord_t)(y - y0))
                              : sim::start_screen_termel;
      ASSERT_EQ(cells[y * 80 + x], expected) << "at " << x << "," << y;
    }
}

TEST_F(headless_host_run, the_time_limit_asks_the_program_to_close) {
  headless_host::session s;
  s.set_time_limit(2000);
  s.run(echo_program);
  EXPECT_EQ(s.end_ms(), 2000u);
}

TEST_F(headless_host_run, hooks_outside_a_session_only_keep_time) {
  tessel_test::reset_emulated_time();
  uint32_t seq = sim::drawn_to_buf_seq;
  sim::step_poll();
  sim::step_idle();
  sim::step_frame();
  EXPECT_EQ(sim::now_ms, 5u);
  EXPECT_EQ(sim::drawn_to_buf_seq, seq + 1);
}

using headless_host_death = headless_host_run;

TEST_F(headless_host_death, a_program_that_ignores_the_close_request_stops) {
  EXPECT_ASSERTION(
      {
        headless_host::session s;
        s.set_time_limit(100);
        s.run(stuck_program);
      },
      "now - m_limit_ms < c_limit_grace_ms");
}

TEST_F(headless_host_death, a_session_runs_once) {
  EXPECT_ASSERTION(
      {
        headless_host::session s;
        s.request_close(0);
        s.run(echo_program);
        s.run(echo_program);
      },
      "!m_ran");
}

} // namespace
