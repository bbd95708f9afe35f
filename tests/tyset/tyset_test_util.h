// Small helpers shared by the tyset tool's tests: a narrow page whose
// cells can be written out by hand (the dumps are picture_test's).
#pragma once

#include <string>

#include "picture/picture_test_util.h"
#include "theme.h"

namespace tyset_test {

// 20 columns, one on either side for margins, no rows above or below:
// 18 columns of text, small enough to write expected pages out in full.
inline tyset_tool::theme narrow_theme() {
  tyset_tool::theme t;
  t.m_width = 20;
  t.m_margin_left = t.m_margin_right = 1;
  t.m_margin_top = t.m_margin_bottom = 0;
  return t;
}

} // namespace tyset_test
