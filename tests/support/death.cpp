/*
 * Escapes text one character at a time, so a[i] becomes a\[i\], and puts an escaped expression
 * into the assertion's message.
 */
#include "support/death.h"

std::string tessel_test::regex_quote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

std::string tessel_test::assertion_text(const std::string& expr) {
  return "assertion failed: " + regex_quote(expr) + ", file ";
}
