#include "tweens.h"

void tween::aux_reset(anim_time_t n_duration, anim_time_t n_cur_time) {
  tessel_assert(n_cur_time > INT16_MIN / 2);
  tessel_assert(n_cur_time < INT16_MAX / 2);
  tessel_assert(n_duration >= 0);
  tessel_assert(n_duration < INT16_MAX / 2);
  m_last_time = n_cur_time;
  m_duration = n_duration;
}

// A step of 16383 or more is taken only while the clock is still in its
// delay and the step does not carry it that far.
anim_time_t tween::aux_update(anim_time_t delta_time) {
  tessel_assert(delta_time > 0);
  tessel_assert(delta_time < INT16_MAX / 2 ||
                (m_last_time < 0 && m_last_time + delta_time < INT16_MAX / 2));
  const int t = m_last_time + delta_time;
  if (t >= m_duration) {
    m_last_time = m_duration;
    return m_duration;
  }
  m_last_time = (anim_time_t)t;
  return (anim_time_t)t;
}
