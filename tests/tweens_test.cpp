/*
 * Drives linear tweens through scripted actions and compares the clock, the value and the done
 * state after each one. The clock starts at minus the delay, counts up to the duration and stops
 * there; the value holds its start while the clock is negative and then follows a straight line,
 * rounded toward the start. The actions of a case share one tween, so each expectation builds on
 * the steps before it. Other tests call the easing directly, copy a tween in mid-run and trip the
 * assertions that guard its ranges and its stored value.
 */
#include "tweens.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/death.h"

namespace {

typedef linear_tween<short> tween16;
typedef linear_tween<unsigned char> tween8;

// Reaches the stored value, to break the invariant the updates check.
template <typename T> struct probe : linear_tween<T> {
  // The base class depends on T, so m_value is found only through "this->".
  void corrupt(T v) { this->m_value = v; }
};

// An action on the tween, then the clock, value and state it must leave.
template <typename T> struct expect_after {
  std::function<void(linear_tween<T>&)> act;
  anim_time_t time;
  // An int for both value types, so that one table layout serves them and an 8-bit value prints as
  // a number, not a character.
  int value;
  bool done;
};

template <typename T> struct tween_case {
  const char* name;
  std::vector<expect_after<T>> steps;
};

// T cannot be deduced from the arguments, so callers write step<short>. The lambda outlives this
// call and therefore captures ms and times by copy.
template <typename T>
std::function<void(linear_tween<T>&)> step(int ms, int times = 1) {
  return [=](linear_tween<T>& t) {
    for (int i = 0; i < times; i++)
      t.update((anim_time_t)ms);
  };
}

template <typename T> void run(const tween_case<T>& c) {
  SCOPED_TRACE(c.name);
  linear_tween<T> t;
  // Actions are counted from 0 in the trace, matching their place in the case's list.
  for (size_t i = 0; i < c.steps.size(); i++) {
    SCOPED_TRACE("after action " + std::to_string(i));
    c.steps[i].act(t);
    EXPECT_EQ(t.cur_time(), c.steps[i].time);
    EXPECT_EQ((int)t.value(), c.steps[i].value);
    EXPECT_EQ(t.done(), c.steps[i].done);
  }
}

// Does nothing, so that a row can check a tween as it was constructed.
auto nothing = [](tween16&) {};
auto finish = [](tween16& t) { t.finish(); };

} // namespace

// Values lag because the division drops the fraction. From 25 to -25 over 3000, a clock of 1000
// gives -50 * 1000 / 3000 = -16, hence 9, and at 2999 the value is still -24; the end value comes
// only with the last millisecond.
TEST(tweens, sixteen_bit_runs) {
  // Re-aiming works back from a value to a clock. From 80 to 0 over 300, the value 41 is 39 cells
  // along, and 300 * 39 / 80 gives 146. Easing at 146 moves only 38 cells, so the tween then shows
  // 42, not 41. Setting a constant value instead leaves clock and duration alone, so that tween is
  // done only at 1000.
  const std::vector<tween_case<short>> cases = {
      {"a new tween is done at 0 and ignores steps",
       {{nothing, 0, 0, true}, {step<short>(100), 0, 0, true}}},
      {"downward run after a delay; values lag toward the start",
       {{[](tween16& t) { t.reset(25, -25, 3000, 6500); }, -6500, 25, false},
        {step<short>(6500), 0, 25, false},
        {step<short>(1000), 1000, 9, false},
        {step<short>(500), 1500, 0, false},
        {step<short>(1499), 2999, -24, false},
        {step<short>(1), 3000, -25, true}}},
      {"steps crossing from the delay land on the run",
       {{[](tween16& t) { t.reset(25, -25, 3000, 6500); }, -6500, 25, false},
        {step<short>(100, 65), 0, 25, false},
        {step<short>(30), 30, 25, false},
        {step<short>(70, 4), 310, 20, false}}},
      {"a zero duration is done at once with the end value",
       {{[](tween16& t) { t.reset(3, 9, 0, 0); }, 0, 9, true}}},
      {"a negative delay starts partway",
       {{[](tween16& t) { t.reset(0, 100, 1000, -500); }, 500, 50, false}}},
      {"a negative delay at least the duration is done",
       {{[](tween16& t) { t.reset(0, 100, 1000, -1500); }, 1500, 100, true},
        {step<short>(10), 1500, 100, true}}},
      {"a step past the end clamps to the end value",
       {{[](tween16& t) { t.reset(0, 100, 1000, 0); }, 0, 0, false},
        {step<short>(600), 600, 60, false},
        {step<short>(600), 1000, 100, true}}},
      {"a zero step changes nothing, a done tween takes no negative step",
       {{[](tween16& t) { t.reset(0, 100, 1000, 0); }, 0, 0, false},
        {step<short>(300), 300, 30, false},
        {step<short>(0), 300, 30, false},
        {step<short>(700), 1000, 100, true},
        {step<short>(-5), 1000, 100, true}}},
      {"finish during the delay jumps to the end",
       {{[](tween16& t) { t.reset(-4, 40, 500, 2000); }, -2000, -4, false},
        {finish, 500, 40, true}}},
      {"a constant value keeps the running clock",
       {{[](tween16& t) { t.reset(0, 100, 1000, 0); }, 0, 0, false},
        {step<short>(200), 200, 20, false},
        {[](tween16& t) { t.reset(7); }, 200, 7, false},
        {step<short>(700), 900, 7, false},
        {step<short>(100), 1000, 7, true}}},
      {"re-aimed through a value: the clock where the line passes it",
       {{[](tween16& t) { t.reset_from_value(80, 0, 300, 40); }, 150, 40,
         false},
        {step<short>(10), 160, 38, false}}},
      {"re-aimed between two cells: truncated clock, eased value",
       {{[](tween16& t) { t.reset_from_value(80, 0, 300, 41); }, 146, 42,
         false},
        {step<short>(10), 156, 39, false}}},
      {"re-aimed at the end value is done",
       {{[](tween16& t) { t.reset_from_value(80, 0, 300, 0); }, 300, 0, true}}},
      {"re-aimed at the start value stands at 0",
       {{[](tween16& t) { t.reset_from_value(0, 80, 300, 0); }, 0, 0, false}}},
      {"re-aimed from before the start starts at the start",
       {{[](tween16& t) { t.reset_from_value(0, 80, 300, -5); }, 0, 0, false},
        {[](tween16& t) { t.reset_from_value(80, 0, 300, 85); }, 0, 80,
         false}}},
      {"re-aimed from beyond the end is done",
       {{[](tween16& t) { t.reset_from_value(0, 80, 300, 90); }, 300, 80, true},
        {[](tween16& t) { t.reset_from_value(80, 0, 300, -1); }, 300, 0,
         true}}},
      {"the largest delay and duration",
       {{[](tween16& t) { t.reset(0, 2, 16382, 16383); }, -16383, 0, false},
        {step<short>(16383), 0, 0, false},
        {step<short>(8191), 8191, 1, false},
        {finish, 16382, 2, true}}},
  };
  for (const auto& c : cases)
    run(c);
}

TEST(tweens, eight_bit_fade_runs_upward) {
  // At 66 the value is 15 * 66 / 1000, which truncates to 0, and at 67 it reaches 1. The last
  // level, 15, appears only at 1000.
  const std::vector<tween_case<unsigned char>> cases = {
      {"fade 0 to 15 over a second",
       {{[](tween8& t) { t.reset(0, 15, 1000, 0); }, 0, 0, false},
        {step<unsigned char>(66), 66, 0, false},
        {step<unsigned char>(1), 67, 1, false},
        {step<unsigned char>(433), 500, 7, false},
        {step<unsigned char>(499), 999, 14, false},
        {step<unsigned char>(1), 1000, 15, true}}},
  };
  for (const auto& c : cases)
    run(c);
}

// A run of no length is at its end: the easing never divides by zero.
TEST(tweens, a_zero_duration_eases_to_the_end_value) {
  // The last argument is the distance to travel, not the end value: 3 + 4 = 7 and 2 + 13 = 15.
  EXPECT_EQ(linear_easing<short>::compute_value(0, 0, 3, 4), 7);
  EXPECT_EQ(linear_easing<unsigned char>::compute_value(0, 0, 2, 13), 15);
}

// Records holding tweens are copied into containers mid-run.
TEST(tweens, a_copy_carries_clock_and_values) {
  // The delay puts the clock at -50 and the first update at 50, where the copy is taken. Each
  // tween then steps on its own to 100, half of 200, which gives 10 + 20 / 2 = 20. Finishing b
  // must leave a running.
  tween16 a;
  a.reset(10, 30, 200, 50);
  a.update(100);
  tween16 b(a);
  a.update(50);
  b.update(50);
  EXPECT_EQ(b.cur_time(), 100);
  EXPECT_EQ(b.value(), a.value());
  EXPECT_EQ(b.value(), 20);
  b.finish();
  EXPECT_EQ(b.value(), 30);
  EXPECT_FALSE(a.done());
}

// expr repeats the text of the assertion expected to fail, so rewording a check in the tween code
// means changing its row here.
TEST(tweens_death, every_check_stops_the_program) {
  struct death_case {
    std::function<void()> run;
    const char* expr;
  };
  // INT16_MIN / 2 is -16384 and INT16_MAX / 2 is 16383, and both bounds are exclusive: delays of
  // 16384 and -16383 are the first to fail on each side. The second row's duration of 20000 is out
  // of range as well, so the clock has to be checked before the duration.
  const std::vector<death_case> cases = {
      {[] { tween16().reset(0, 1, 10, 16384); }, "n_cur_time > INT16_MIN / 2"},
      {[] { tween16().reset(0, 1, 20000, -16383); },
       "n_cur_time < INT16_MAX / 2"},
      {[] { tween16().reset(0, 1, -1, 0); }, "n_duration >= 0"},
      {[] { tween16().reset(0, 1, 16383, 0); }, "n_duration < INT16_MAX / 2"},
      {[] {
         // The tween must be running, because a done one ignores a negative step.
         tween16 t;
         t.reset(0, 1, 100, 0);
         t.update(-1);
       },
       "delta_time > 0"},
      {[] {
         // The clock stands at 0, so the allowance for long steps out of a delay does not apply.
         tween16 t;
         t.reset(0, 1, 100, 0);
         t.update(16383);
       },
       "delta_time < INT16_MAX / 2 || (m_last_time < 0 && m_last_time + "
       "delta_time < INT16_MAX / 2)"},
      {[] {
         // From -1 a step of 16384 lands on 16383, just out of range; a step of 16383 would land
         // on 16382 and pass.
         tween16 t;
         t.reset(0, 1, 100, 1);
         t.update(16384);
       },
       "delta_time < INT16_MAX / 2 || (m_last_time < 0 && m_last_time + "
       "delta_time < INT16_MAX / 2)"},
      {[] {
         // With no duration the tween is done at once with 10, so the altered 3 no longer matches
         // the end value.
         probe<short> t;
         t.reset(0, 10, 0, 0);
         t.corrupt(3);
         t.update(10);
       },
       "m_value == m_from + m_delta"},
      {[] {
         // A zero step moves nothing but still compares the stored value with the easing, which
         // gives 0 at clock 0.
         probe<short> t;
         t.reset(0, 10, 100, 0);
         t.corrupt(3);
         t.update(0);
       },
       "(cur_time() < 0) || (m_value == TEasing::compute_value(cur_time(), "
       "duration(), m_from, m_delta))"},
      {[] {
         // The clock goes from -50 to -40, still within the delay, where the value has to equal
         // the start.
         probe<short> t;
         t.reset(0, 10, 100, 50);
         t.corrupt(3);
         t.update(10);
       },
       "m_value == m_from"},
      {[] { linear_easing<short>::compute_value(-1, 10, 0, 5); },
       "cur_time >= 0"},
      {[] { linear_easing<short>::compute_value(11, 10, 0, 5); },
       "cur_time <= duration"},
      {[] { tween16().reset_from_value(5, 5, 300, 5); },
       "((delta > 0) && (value >= from)) || ((delta < 0) && (value <= from))"},
      {[] { linear_easing<short>::compute_time(40, 10, 20, 100); },
       "((delta > 0) && (value <= from + delta)) || ((delta < 0) && (value >= "
       "from + delta))"},
  };
  // In the last two rows, a run from 5 to 5 has a delta of 0 and so no direction, and 40 lies past
  // the end, 10 + 20 = 30. compute_time refuses such a value, while reset_from_value takes it and
  // settles at the end.
  for (const death_case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_ASSERTION(c.run(), c.expr);
  }
}
