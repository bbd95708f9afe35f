// Death tests match the assertion's expression text; these helpers turn a
// literal text into the regular expression that matches it exactly.
#pragma once

#include <string>

namespace tessel_test {

// The text with every regular-expression metacharacter escaped.
std::string regex_quote(const std::string& text);

// Matches the report of a failed tessel_assert on exactly this expression.
std::string assertion_text(const std::string& expr);

} // namespace tessel_test

// EXPECT_DEATH on the assertion that checks expression text `expr`.
#define EXPECT_ASSERTION(statement, expr)                                      \
  EXPECT_DEATH(statement, tessel_test::assertion_text(expr))
