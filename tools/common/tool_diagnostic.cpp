/*
 * Turns findings into printed lines and guesses which known name a mistyped one stands for.
 * format() passes the collected findings one by one through format_diagnostic, which puts the
 * place from where() in front, so they come out in the order they were added. The guessing stands
 * apart: did_you_mean wraps the answer of closest_name, which ranks the known names by
 * edit_distance.
 */
#include "common/tool_diagnostic.h"

#include <algorithm>

namespace tool_cli {

std::string where(const std::string& file, int line, int column) {
  std::string s = file;
  if (line > 0) {
    s += ":" + std::to_string(line);
    if (column > 0)
      s += ":" + std::to_string(column);
  }
  return s;
}

std::string format_diagnostic(const std::string& file, const diagnostic& d) {
  std::string out = where(file, d.m_line, d.m_column) +
                    (d.m_error ? ": error: " : ": warning: ");
  if (!d.m_field.empty())
    out += d.m_field + ": ";
  return out + d.m_message;
}

bool diagnostics::has_errors() const {
  return std::any_of(m_items.begin(), m_items.end(),
                     [](const diagnostic& d) { return d.m_error; });
}

std::string diagnostics::format() const {
  std::string out;
  for (const auto& d : m_items)
    out += format_diagnostic(m_file, d) + "\n";
  return out;
}

namespace {

// Edits (insertions, deletions, replacements and swaps of two neighbours,
// the usual slips of typing) that turn a into b.
size_t edit_distance(const std::string& a, const std::string& b) {
  // Cell i * w + j holds the cost of turning the first i letters of a into the first j of b.
  const size_t w = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * w);
  for (size_t i = 0; i <= a.size(); i++)
    d[i * w] = i;
  for (size_t j = 0; j <= b.size(); j++)
    d[j] = j;
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++) {
      size_t& here = d[i * w + j];
      here =
          std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                    d[(i - 1) * w + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped cost one edit, not two: "bleu" to "blue" takes the 0 of "bl" to
      // "bl" and adds 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        here = std::min(here, d[(i - 2) * w + j - 2] + 1);
    }
  return d[a.size() * w + b.size()];
}

} // namespace

std::string closest_name(const std::string& name,
                         const std::vector<std::string>& known) {
  // Names longer than any key are no slip, and would cost quadratic time.
  if (name.size() > 64)
    return "";
  std::string best;
  size_t best_distance = 0;
  for (const auto& k : known) {
    const size_t d = edit_distance(name, k);
    // On a tie the earlier entry of known stays.
    if (best.empty() || d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  // Integer division: four or five letters allow one edit, six allow two; the floor of 1 serves
  // names under three letters.
  const size_t allowed =
      std::max<size_t>(1, std::max(name.size(), best.size()) / 3);
  return !best.empty() && best_distance <= allowed ? best : "";
}

std::string did_you_mean(const std::string& name,
                         const std::vector<std::string>& known) {
  const std::string k = closest_name(name, known);
  return k.empty() ? "" : " (did you mean '" + k + "'?)";
}

} // namespace tool_cli
