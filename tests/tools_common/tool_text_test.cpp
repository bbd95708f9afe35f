// Code page 437 and UTF-8: the typographic characters the code page lacks
// and the plain text that stands for each.
#include <gtest/gtest.h>

#include <cstring>

#include "common/tool_text.h"

TEST(tool_text, typographic_characters_have_plain_forms_the_code_page_has) {
  struct {
    uint32_t m_char;
    const char* m_form;
  } cases[] = {
      {0x2018, "'"},   {0x2019, "'"}, {0x201C, "\""},  {0x201D, "\""},
      {0x201E, "\""},  {0x2013, "-"}, {0x2014, "-"},   {0x2212, "-"},
      {0x2026, "..."}, {0x2009, " "}, {0x00A9, "(c)"}, {0x2122, "TM"},
      {0x2039, "<"},   {0x203A, ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_char);
    ASSERT_NE(tool_text::typographic_fallback(c.m_char), nullptr);
    EXPECT_STREQ(tool_text::typographic_fallback(c.m_char), c.m_form);
  }
  // No form for what the code page draws itself, or for what has none.
  for (uint32_t u : {uint32_t('a'), 0x2022u, 0x00A0u, 0x00ABu, 0x2603u, 0x4E2Du,
                     0x20ACu, 0x0001u})
    EXPECT_EQ(tool_text::typographic_fallback(u), nullptr) << u;
  // Every form is printable ASCII that fits the typesetter's cells, and
  // stands for a character the code page lacks.
  for (uint32_t u = 0x80; u < 0x3000; ++u)
    if (const char* f = tool_text::typographic_fallback(u)) {
      SCOPED_TRACE(u);
      EXPECT_LT(tool_text::unicode_to_cp437(u), 0);
      EXPECT_GT(std::strlen(f), 0u);
      EXPECT_LE(std::strlen(f), tool_text::c_fallback_size_max);
      for (const char* p = f; *p; ++p)
        EXPECT_TRUE(*p >= 0x20 && *p < 0x7F) << f;
    }
}
