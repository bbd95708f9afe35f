/*
 * Divides a table's text width among its columns and builds the glyph rows of its rules.
 * fit_columns tries three cases from roomiest to tightest and passes the leftover room of the last
 * two to share_out, which grows the widths in place. The room it is given counts text cells alone,
 * so the frame must already be taken off.
 */
#include "tyset/table_layout.h"

#include <algorithm>
#include <numeric>

namespace tyset_tool {

namespace aux_table_layout {

// Adds `extra` columns to `widths` in proportion to `want`; the odd ones
// go to the largest remainders, the first column first on a tie.
void share_out(int extra, const std::vector<int>& want,
               std::vector<int>* widths) {
  long total = std::accumulate(want.begin(), want.end(), 0L);
  if (total == 0 || extra <= 0)
    return;
  // Capped at the total want, so that no column grows past what it asked for.
  extra = int(std::min<long>(extra, total));
  int given = 0;
  std::vector<size_t> order(want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // For 5 extra and wants 4, 3, 1 the shares are 2, 1, 0 and the remainders 4, 7, 5, so the two
    // columns left over go to the second and third: 2, 2, 1.
    int share = int(long(extra) * want[i] / total);
    (*widths)[i] += share;
    given += share;
    order[i] = i;
  }
  auto remainder = [&](size_t i) { return long(extra) * want[i] % total; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return remainder(a) > remainder(b);
  });
  for (size_t k = 0; k < order.size() && given < extra; ++k, ++given)
    ++(*widths)[order[k]];
}

} // namespace aux_table_layout

int table_frame_width(int columns) { return 3 * columns + 1; }

std::vector<int> fit_columns(const std::vector<int>& natural,
                             const std::vector<int>& longest, int room) {
  using aux_table_layout::share_out;
  size_t n = natural.size();
  if (int(n) > room)
    return {};
  std::vector<int> full(n), words(n);
  for (size_t i = 0; i < n; ++i) {
    full[i] = std::max(natural[i], 1);
    words[i] = std::max(std::min(longest[i], full[i]), 1);
  }
  if (std::accumulate(full.begin(), full.end(), 0) <= room)
    return full;
  std::vector<int> want(n);
  int sum_words = std::accumulate(words.begin(), words.end(), 0);
  if (sum_words <= room) {
    for (size_t i = 0; i < n; ++i)
      want[i] = full[i] - words[i];
    share_out(room - sum_words, want, &words);
    return words;
  }
  std::vector<int> widths(n, 1);
  for (size_t i = 0; i < n; ++i)
    want[i] = words[i] - 1;
  // n <= room was checked above, so this is not negative; the wants add up to more than it, so the
  // widths fill room exactly.
  share_out(room - int(n), want, &widths);
  return widths;
}

std::vector<uint8_t> rule_glyphs(const table_rule& rule,
                                 const std::vector<int>& widths) {
  std::vector<uint8_t> out{rule.m_left};
  for (size_t i = 0; i < widths.size(); ++i) {
    out.insert(out.end(), size_t(widths[i] + 2), rule.m_line);
    out.push_back(i + 1 < widths.size() ? rule.m_joint : rule.m_right);
  }
  return out;
}

} // namespace tyset_tool
