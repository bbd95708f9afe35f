// The tools' findings: their printed form and the "did you mean" of an
// unknown name.
#include <gtest/gtest.h>

#include "common/tool_colors.h"
#include "common/tool_diagnostic.h"

namespace {

// A line or column of 0 means unknown and is left out of the place. Members a row omits take their
// defaults: no key, and an error rather than a warning.
TEST(tool_diagnostic, format_says_as_much_of_the_place_as_is_known) {
  struct {
    tool_cli::diagnostic m_d;
    const char* m_text;
  } cases[] = {
      {{3, 7, "is missing", "colors.title"},
       "f.toml:3:7: error: colors.title: is missing"},
      {{3, 0, "bad line"}, "f.toml:3: error: bad line"},
      {{0, 0, "too large"}, "f.toml: error: too large"},
      {{2, 1, "listed twice", "sections[1].path", false},
       "f.toml:2:1: warning: sections[1].path: listed twice"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tool_cli::format_diagnostic("f.toml", c.m_d), c.m_text);
}

TEST(tool_diagnostic, did_you_mean_offers_only_a_likely_slip) {
  const std::vector<std::string> keys = {"title", "byline", "file", "picture",
                                         "selected_band"};
  struct {
    std::string m_name;
    const char* m_closest; // "" for none
  } cases[] = {
      {"picutre", "picture"},             // two letters swapped
      {"pictures", "picture"},            // one added
      {"titel", "title"},                 // swapped at the end
      {"Byline", "byline"},               // one replaced
      {"selected_bnad", "selected_band"}, // swapped inside a long name
      {"author", ""},                     // no key is near
      {"x", ""},
      {"", ""},
      {std::string(1000, 'a'), ""},
  };
  // The trace is cut to 20 characters to keep the name of 1000 letters out of a failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name.substr(0, 20));
    EXPECT_EQ(tool_cli::closest_name(c.m_name, keys), c.m_closest);
  }
  // The hint brings its own leading space, so it can be appended to a message directly, and it is
  // empty when no name is near.
  EXPECT_EQ(tool_cli::did_you_mean("picutre", keys),
            " (did you mean 'picture'?)");
  EXPECT_EQ(tool_cli::did_you_mean("author", keys), "");
  EXPECT_EQ(tool_cli::closest_name("title", {}), "");
}

// Case, repeated blanks and the choice of space, hyphen or underscore make no difference, nor does
// "gray" for "grey". Unknown names give -1, and so does "light" with no colour after it.
TEST(tool_colors, names_in_any_usual_spelling) {
  struct {
    const char* m_name;
    int m_color;
  } cases[] = {
      {"light grey", 7},  {"Light Gray", 7}, {"dark_grey", 8},
      {"light-cyan", 11}, {"  yellow ", 14}, {"LIGHT   MAGENTA", 13},
      {"purple", -1},     {"", -1},          {"light", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tool_colors::color_number(c.m_name), c.m_color) << c.m_name;
  // Light grey, 7, may be a background and dark grey, 8, may not; an empty string means no fault.
  EXPECT_EQ(tool_colors::background_fault(7), "");
  EXPECT_NE(tool_colors::background_fault(8), "");
}

} // namespace
