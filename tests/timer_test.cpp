#include "timer.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "support/death.h"
#include "support/emulated_time.h"

namespace {

void set_now(uint32_t ms) { aux_timer::s_timer_count.store(ms); }

// A timer whose mark is at `mark`.
timer timer_at(uint32_t mark) {
  set_now(mark);
  return timer();
}

uint32_t mark_of(const timer& t) { return timer::now() - t.peek_ms(); }

// Each case starts with the emulated BIOS in place and emulated time at 0.
class timer_host : public testing::Test {
protected:
  void SetUp() override {
    tessel_test::reset_emulated_time();
    set_now(0);
  }
  void TearDown() override { tessel_test::reset_emulated_time(); }
};

} // namespace

TEST(timer, read_exact_ms_worked_numbers) {
  struct {
    uint32_t mark, now, period, result, new_mark;
  } const cases[] = {
      {1000, 1009, 10, 0, 1000},
      {1000, 1015, 10, 10, 1010},
      {1000, 1037, 10, 30, 1030},
      {1003, 1027, 10, 17, 1020},
      {1000, 1020, 10, 20, 1020},
      {1000, 1010, 10, 10, 1010},
      {5, 5, 1, 0, 5},
      {5, 7, 1, 2, 7},
      // Across the counter's wrap-around.
      {0xFFFFFFF0u, 0x0000000Au, 10, 26, 0x0000000Au},
      // A period so long that twice it does not fit 32 bits.
      {3, 10, 0x80000000u, 0, 3},
      {0, 0x90000000u, 0x80000000u, 0x80000000u, 0x80000000u},
  };
  for (auto c : cases) {
    timer t = timer_at(c.mark);
    set_now(c.now);
    EXPECT_EQ(t.read_exact_ms(c.period), c.result)
        << "mark " << c.mark << " now " << c.now;
    EXPECT_EQ(mark_of(t), c.new_mark) << "mark " << c.mark << " now " << c.now;
  }
}

TEST(timer, read_exact_ms_settles_on_multiples_of_the_period) {
  timer t = timer_at(1003);
  set_now(1027);
  EXPECT_EQ(t.read_exact_ms(10), 17u);
  const uint32_t steps[][2] = {{1041, 20}, {1055, 10}, {1059, 0}, {1060, 10}};
  for (auto step : steps) {
    set_now(step[0]);
    EXPECT_EQ(t.read_exact_ms(10), step[1]) << step[0];
    EXPECT_EQ(mark_of(t) % 10, 0u);
  }
}

TEST(timer, peek_and_read) {
  timer t = timer_at(500);
  set_now(503);
  uint32_t first = t.peek_ms();
  set_now(504);
  EXPECT_EQ(first, 3u);
  EXPECT_GE(t.peek_ms(), first);
  EXPECT_EQ(t.read_ms(), 4u);
  EXPECT_EQ(t.read_ms(), 0u);
  set_now(3);
  EXPECT_EQ(t.read_ms(), 3u - 504u) << "differences are modulo 2^32";
}

TEST(timer_death, a_zero_period_stops_the_program) {
  timer t;
  EXPECT_ASSERTION(t.read_exact_ms(0), "min_period_ms > 0");
}

TEST_F(timer_host, setup_hooks_the_interrupt_and_teardown_restores_it) {
  set_now(777);
  testing::internal::CaptureStderr();
  timer::setup();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("TESSEL: getvect 0x08: "), std::string::npos) << log;
  EXPECT_NE(log.find("TESSEL: setvect 0x08, "), std::string::npos) << log;
  EXPECT_EQ(timer::now(), 0u);
  EXPECT_EQ(sim::pit_int_handler.load(), aux_timer::pit_handler_bios_slower);
  EXPECT_EQ(aux_timer::s_pit_bios_handler, sim::pit_tick_counter_int_handler);

  sim::advance_time_to(25);
  EXPECT_EQ(timer::now(), 25u);

  testing::internal::CaptureStderr();
  timer::teardown();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sim::pit_int_handler.load(), sim::pit_tick_counter_int_handler);
  sim::advance_time_to(60);
  EXPECT_EQ(timer::now(), 25u) << "the counter keeps its last value";
}

TEST_F(timer_host, bios_handler_runs_at_the_bios_rate) {
  testing::internal::CaptureStderr();
  timer::setup();
  sim::advance_time_to(54);
  EXPECT_EQ(sim::pit_tick_counter, 0u);
  sim::advance_time_to(55); // 55 * 1193 = 65615 > 65535
  EXPECT_EQ(sim::pit_tick_counter, 1u);
  EXPECT_EQ(aux_timer::s_pit_tick_count, 65615u - 65536u);
  sim::advance_time_to(1193); // 1193 * 1193 / 65536 = 21.7
  EXPECT_EQ(sim::pit_tick_counter, 21u);
  sim::advance_time_to(1193 + 65536); // 1193 BIOS ticks exactly
  EXPECT_EQ(sim::pit_tick_counter, 21u + 1193u);
  timer::teardown();
  testing::internal::GetCapturedStderr();
}

// The real PIT thread on the monotonic clock, read concurrently from this
// thread: under TSan this shows the shared counter is race-free.
TEST_F(timer_host, runs_on_the_real_pit_thread) {
  // Only the vector log lines are captured, so that a sanitizer report
  // from the running threads stays visible.
  testing::internal::CaptureStderr();
  timer::setup();
  testing::internal::GetCapturedStderr();
  timer t;
  std::thread pit(sim::timer_thread_main, nullptr);
  uint32_t last = 0;
  for (int i = 0; i < 20000 && timer::now() < 20; i++) {
    uint32_t n = timer::now();
    EXPECT_GE(n, last);
    last = n;
    usleep(250);
  }
  EXPECT_GE(t.peek_ms(), 20u);
  testing::internal::CaptureStderr();
  timer::teardown(); // while the PIT thread keeps running
  testing::internal::GetCapturedStderr();
  usleep(5000);
  sim::quitting = true;
  pit.join();
  sim::quitting = false;

  // The BIOS stand-in ran only when the timer chained to it.
  uint32_t counted = timer::now();
  EXPECT_GE(sim::now_ms, counted);
  EXPECT_EQ(sim::pit_tick_counter, counted * 1193u / 65536u);
}
