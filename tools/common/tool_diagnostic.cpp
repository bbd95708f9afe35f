#include "tool_diagnostic.h"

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

// Levenshtein distance, one row at a time.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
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
    if (best.empty() || d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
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
