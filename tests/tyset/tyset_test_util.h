// Small helpers shared by the tyset tool's tests: a narrow page whose
// cells can be written out by hand (the dumps are picture_test's), and
// the typesetter run with one picture to place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_test_util.h"
#include "tyset/theme.h"
#include "tyset/typeset.h"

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

// A 4 x 2 picture, its top right cell transparent: "pic.ans" to set().
inline tool_picture::picture small_picture() {
  tool_picture::picture p = picture_test::picture_of({"ABCD", "EFGH"}, 0x4E);
  p.at(3, 0) = tool_picture::c_clear;
  return p;
}

inline tyset_tool::typeset_result
set(const std::string& markdown, const tyset_tool::theme& t,
    const tyset_tool::figlet_font* font = nullptr,
    const tyset_tool::hyphenator* hyph = nullptr) {
  tyset_tool::typeset_options o;
  o.m_theme = t;
  o.m_heading_font = font;
  o.m_hyphenator = hyph;
  o.m_load_picture = [](const std::string& src, int) {
    if (src != "pic.ans")
      throw tool_cli::tool_error("no such file");
    return small_picture();
  };
  return tyset_tool::typeset(markdown, o);
}

// "LINE:COLUMN: message" a line each.
inline std::string
diagnostics_of(const std::vector<tyset_tool::diagnostic>& list) {
  std::string s;
  for (const tyset_tool::diagnostic& d : list)
    s += std::to_string(d.m_line) + ":" + std::to_string(d.m_column) + ": " +
         d.m_message + "\n";
  return s;
}

inline std::string errors_of(const tyset_tool::typeset_result& r) {
  return diagnostics_of(r.m_errors);
}

inline std::string warnings_of(const tyset_tool::typeset_result& r) {
  return diagnostics_of(r.m_warnings);
}

// A page of the golden tables: Markdown, and the characters it sets on
// the narrow page, perhaps with the theme changed first.
struct page_case {
  const char* m_name;
  const char* m_markdown;
  const char* m_expected;
  void (*m_tweak)(tyset_tool::theme*);
};

// Each case sets without errors or warnings into exactly its page.
template <size_t N> void expect_pages(const page_case (&cases)[N]) {
  for (const page_case& c : cases) {
    SCOPED_TRACE(c.m_name);
    tyset_tool::theme t = narrow_theme();
    if (c.m_tweak)
      c.m_tweak(&t);
    tyset_tool::typeset_result r = set(c.m_markdown, t);
    ASSERT_EQ(errors_of(r), "");
    EXPECT_EQ(warnings_of(r), "");
    EXPECT_EQ(picture_test::text_dump(r.m_picture), c.m_expected);
    EXPECT_EQ(r.m_picture.m_width, t.m_width);
    EXPECT_FALSE(r.m_tbm.empty());
  }
}

} // namespace tyset_test
