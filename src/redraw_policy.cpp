// When a GL host draws a published frame.
#include "redraw_policy.h"

#include <cstring>

bool redraw_filter::try_take(const termel_t* cells) {
  if (m_valid && std::memcmp(cells, m_drawn, sizeof m_drawn) == 0)
    return false;
  std::memcpy(m_drawn, cells, sizeof m_drawn);
  m_valid = true;
  return true;
}
