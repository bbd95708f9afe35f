// When a GL host draws a published frame.
#include "redraw_policy.h"

#include <cctype>
#include <cstring>
#include <string>

bool redraw_filter::try_take(const termel_t* cells) {
  // The cells must hold a full screen, since sizeof m_drawn bytes are read. m_valid is tested
  // first because m_drawn holds nothing until the first take.
  if (m_valid && std::memcmp(cells, m_drawn, sizeof m_drawn) == 0)
    return false;
  std::memcpy(m_drawn, cells, sizeof m_drawn);
  m_valid = true;
  return true;
}

bool is_software_renderer(const char* gl_renderer) {
  if (!gl_renderer)
    return false;
  std::string name(gl_renderer);
  for (char& c : name)
    c = (char)std::tolower((unsigned char)c);
  for (const char* software : {"llvmpipe", "softpipe", "swrast"})
    if (name.find(software) != std::string::npos)
      return true;
  return false;
}

unsigned frame_interval_ms(const char* gl_renderer, const char* env_value,
                           bool* env_rejected) {
  *env_rejected = false;
  if (env_value) {
    // Digits only: no sign, no space, no unit.
    unsigned long value = 0;
    bool digits = *env_value != '\0';
    for (const char* p = env_value; *p && digits; p++) {
      digits = *p >= '0' && *p <= '9';
      value = value * 10 + (unsigned long)(*p - '0');
      // Testing after each digit stops a long string before value can overflow: "1500" goes 1, 15,
      // 150, 1500 and is refused at the last digit.
      if (value > c_frame_interval_max_ms)
        digits = false;
    }
    if (digits)
      return (unsigned)value;
    *env_rejected = true;
  }
  return is_software_renderer(gl_renderer) ? c_software_frame_interval_ms : 0;
}

unsigned frame_cap::wait_ms(uint64_t now_ms) const {
  // A clock that stepped back would make the unsigned difference below huge. With a 20 ms
  // interval, a redraw at 100 and a call at 112, the wait is 8.
  if (!m_drawn_once || now_ms < m_last_ms)
    return 0;
  uint64_t since = now_ms - m_last_ms;
  return since >= m_interval_ms ? 0 : (unsigned)(m_interval_ms - since);
}
