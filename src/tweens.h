// Integer animation: a tween runs a clock in signed 16-bit milliseconds and
// interpolates a value between two ends. Every time is bounded so that a
// time plus a step always fits in 16 bits; one step costs at most one
// 32-bit multiply and divide; nothing allocates and every precondition is an
// assertion.
#pragma once

#include <cstdint>

#include "base.h"
#include "termviz.h"

// The clock: negative while a start delay counts down, 0 at the start of the
// run, equal to the duration at its end. A new tween is done.
class tween {
public:
  tween() : m_last_time(0), m_duration(0) {}
  virtual ~tween() {}

  anim_time_t cur_time() const { return m_last_time; }
  anim_time_t duration() const { return m_duration; }
  anim_time_t remaining() const {
    return (anim_time_t)(m_duration - m_last_time);
  }
  bool done() const { return m_last_time >= m_duration; }
  // One step to the end, from any state.
  void finish() { update(remaining()); }

  virtual void update(anim_time_t delta_time) = 0;

protected:
  void aux_reset(anim_time_t n_duration, anim_time_t n_cur_time);
  // Advances by a positive step, never past the duration; the new time.
  anim_time_t aux_update(anim_time_t delta_time);

private:
  anim_time_t m_last_time;
  anim_time_t m_duration;
};

// A tween with a start value, a delta (end minus start, in T's own width)
// and the current value, which TEasing computes from the clock.
template <typename T, typename TEasing> class value_tween : public tween {
public:
  value_tween() : m_from(0), m_delta(0), m_value(0) {}

  T value() const { return m_value; }

  // A constant value; the clock keeps running as it was.
  void reset(T n_value) {
    m_from = n_value;
    m_delta = 0;
    m_value = n_value;
  }

  // A positive delay starts the clock below zero, a negative one partway
  // into the run.
  void reset(T n_from, T n_to, anim_time_t n_duration, anim_time_t n_delay) {
    aux_reset(n_duration, (anim_time_t)-n_delay);
    m_from = n_from;
    m_delta = (T)(n_to - n_from);
    const anim_time_t cur = cur_time();
    if (cur >= n_duration)
      m_value = n_to;
    else if (cur <= 0)
      m_value = n_from;
    else
      m_value = TEasing::compute_value(cur, duration(), m_from, m_delta);
  }

  // Re-aims a movement without a jump: the clock goes where the line from
  // n_from to n_to passes through value, and the value is already the one
  // at that clock.
  void reset_from_value(T n_from, T n_to, anim_time_t n_duration, T value) {
    m_from = n_from;
    m_delta = (T)(n_to - n_from);
    if ((m_delta > 0 && value < n_from) || (m_delta < 0 && value > n_from))
      aux_reset(n_duration, 0);
    else if ((m_delta > 0 && value > n_to) || (m_delta < 0 && value < n_to))
      aux_reset(n_duration, n_duration);
    else
      aux_reset(n_duration, TEasing::compute_time(
                                value, n_from, (T)(n_to - n_from), n_duration));
    if (done())
      m_value = n_to;
    else if (cur_time() == 0)
      m_value = n_from;
    else
      m_value = TEasing::compute_value(cur_time(), duration(), m_from, m_delta);
  }

  void update(anim_time_t delta_time) override {
    if (done()) {
      tessel_assert(m_value == m_from + m_delta);
      return;
    }
    if (delta_time == 0) {
      tessel_assert((cur_time() < 0) ||
                    (m_value == TEasing::compute_value(cur_time(), duration(),
                                                       m_from, m_delta)));
      return;
    }
    const anim_time_t t = aux_update(delta_time);
    if (t < 0) {
      tessel_assert(!done());
      tessel_assert(m_value == m_from);
    } else if (t < duration()) {
      m_value = TEasing::compute_value(t, duration(), m_from, m_delta);
    } else {
      m_value = (T)(m_from + m_delta);
    }
  }

protected:
  T m_from;
  T m_delta;
  T m_value;
};

// The straight line, in 32-bit integer arithmetic truncating toward zero:
// the value lags the exact line by less than one unit, on the side of from.
template <typename T> class linear_easing {
public:
  static T compute_value(anim_time_t cur_time, anim_time_t duration, T from,
                         T delta) {
    tessel_assert(cur_time >= 0);
    tessel_assert(cur_time <= duration);
    // A zero-length run is at its end at once.
    if (duration == 0)
      return (T)(from + delta);
    return (T)(from + ((int32_t)delta * (int32_t)cur_time) / (int32_t)duration);
  }

  // The inverse of compute_value up to its truncation.
  static anim_time_t compute_time(T value, T from, T delta,
                                  anim_time_t duration) {
    tessel_assert(((delta > 0) && (value >= from)) ||
                  ((delta < 0) && (value <= from)));
    tessel_assert(((delta > 0) && (value <= from + delta)) ||
                  ((delta < 0) && (value >= from + delta)));
    return (anim_time_t)(((int32_t)value - (int32_t)from) * (int32_t)duration /
                         (int32_t)delta);
  }
};

template <typename T>
class linear_tween : public value_tween<T, linear_easing<T>> {
public:
  linear_tween() {}
  linear_tween(const linear_tween&) = default;
  linear_tween& operator=(const linear_tween&) = default;
  ~linear_tween() override {}
};

// How long the screens take to scroll between two rows: 10 ms a row, at
// most half a second, whatever the distance.
inline anim_time_t scroll_duration_ms(short from, short to) {
  const int32_t rows = to > from ? to - from : from - to;
  return (anim_time_t)min<int32_t>(500, 10 * rows);
}
