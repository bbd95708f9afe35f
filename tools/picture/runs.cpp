#include "picture/runs.h"

#include <algorithm>
#include <string>

namespace tool_picture {

namespace {

struct run_choice {
  size_t m_cost; // bytes from this cell to the end of the row
  tbm_run_kind_t m_kind;
  uint8_t m_count;
};

uint8_t char_of(cell_t c) { return uint8_t(c & 0xFF); }
uint8_t attr_of(cell_t c) { return uint8_t((c >> 8) & 0xFF); }

// Candidates for the end k of a run that starts at cell i, with the
// smallest key first. As i moves left, new ends come in on the left and
// the farthest allowed end only ever moves left too, so a monotonic deque
// gives the best end in constant time per cell.
template <typename TKey> class end_window {
public:
  // Works in `ends`, which it sizes; every slot it reads it wrote first.
  end_window(int width, TKey key, std::vector<int>* ends)
      : m_ends(*ends), m_head(width + 1), m_tail(width + 1), m_key(key) {
    m_ends.resize(size_t(width) + 2);
  }

  void add(int k) {
    size_t kk = m_key(k);
    while (m_head < m_tail && m_key(m_ends[m_head]) >= kk)
      ++m_head;
    m_ends[--m_head] = k;
  }
  // The best end no farther than last, or -1.
  int best(int last) {
    while (m_head < m_tail && m_ends[m_tail - 1] > last)
      --m_tail;
    return m_head < m_tail ? m_ends[m_tail - 1] : -1;
  }

private:
  std::vector<int>& m_ends;
  int m_head, m_tail;
  TKey m_key;
};

// The buffers of plan_row, kept from row to row: a picture's rows are
// planned one after another, and allocating five vectors for each row
// cost more than the planning.
struct row_plan {
  std::vector<run_choice> m_best;
  std::vector<int> m_ends[4];
};

// Shortest encoding of every suffix of the row, filled from the right:
// best[i] is the cheapest first run for cells i..width-1. A run of n cells
// from i costs 3 (cell repeat), 2 + n (character or attribute repeat) or
// 1 + 2n (stored cells) bytes plus the cost from its end on, so for each
// kind the best end is the one with the smallest cost[k], k + cost[k] or
// 2k + cost[k] among the ends that kind can reach: exact, in linear time.
const run_choice* plan_row(const cell_t* cells, int width, bool clear_runs,
                           row_plan* plan) {
  plan->m_best.resize(size_t(width) + 1);
  run_choice* best = plan->m_best.data();
  best[width] = {0, tbm_run_uncompressed, 0};
  auto cost = [best](int k) { return best[k].m_cost; };
  auto cost_1 = [best](int k) { return size_t(k) + best[k].m_cost; };
  auto cost_2 = [best](int k) { return 2 * size_t(k) + best[k].m_cost; };
  end_window<decltype(cost)> cell_ends(width, cost, &plan->m_ends[0]);
  end_window<decltype(cost_1)> char_ends(width, cost_1, &plan->m_ends[1]);
  end_window<decltype(cost_1)> attr_ends(width, cost_1, &plan->m_ends[2]);
  end_window<decltype(cost_2)> stored_ends(width, cost_2, &plan->m_ends[3]);
  // Farthest end of each kind for the run from i + 1, then from i.
  int cell_end = width, char_end = width, attr_end = width, stored_end = width;
  for (int i = width - 1; i >= 0; --i) {
    const cell_t c = cells[i];
    const cell_t next = i + 1 < width ? cells[i + 1] : c_clear;
    const int far = i + c_run_max < width ? i + c_run_max : width;
    if (c == c_clear) {
      stored_end = char_end = attr_end = i;
      cell_end = next == c_clear ? std::min(cell_end, far) : i + 1;
    } else {
      stored_end = next == c_clear ? i + 1 : std::min(stored_end, far);
      bool more = next != c_clear;
      char_end =
          more && char_of(next) == char_of(c) ? std::min(char_end, far) : i + 1;
      attr_end =
          more && attr_of(next) == attr_of(c) ? std::min(attr_end, far) : i + 1;
      cell_end = more && next == c ? std::min(cell_end, far) : i + 1;
      if (clear_runs && c == 0)
        cell_end = i; // that run would be transparent
    }
    cell_ends.add(i + 1);
    char_ends.add(i + 1);
    attr_ends.add(i + 1);
    stored_ends.add(i + 1);

    run_choice b = {SIZE_MAX, tbm_run_uncompressed, 0};
    auto take = [&](tbm_run_kind_t kind, int k) {
      if (k <= i)
        return;
      size_t bytes = 1 + tbm_run_payload_size(kind, unsigned(k - i));
      if (bytes + best[k].m_cost < b.m_cost)
        b = {bytes + best[k].m_cost, kind, uint8_t(k - i)};
    };
    take(tbm_run_cell_repeat, cell_ends.best(cell_end));
    take(tbm_run_char_repeat, char_ends.best(char_end));
    take(tbm_run_attr_repeat, attr_ends.best(attr_end));
    take(tbm_run_uncompressed, stored_ends.best(stored_end));
    best[i] = b;
  }
  return best;
}

row_plan& scratch_plan() {
  thread_local row_plan plan;
  return plan;
}

} // namespace

size_t encoded_row_size(const cell_t* cells, int width, bool clear_runs) {
  return plan_row(cells, width, clear_runs, &scratch_plan())[0].m_cost;
}

void encode_row(const cell_t* cells, int width, bool clear_runs,
                std::vector<uint8_t>* out) {
  const run_choice* best = plan_row(cells, width, clear_runs, &scratch_plan());
  for (int i = 0; i < width;) {
    const run_choice& r = best[i];
    out->push_back(tbm_run_byte(r.m_kind, r.m_count));
    cell_t first = cells[i];
    switch (r.m_kind) {
    case tbm_run_uncompressed:
      for (int k = 0; k < r.m_count; ++k) {
        out->push_back(char_of(cells[i + k]));
        out->push_back(attr_of(cells[i + k]));
      }
      break;
    case tbm_run_char_repeat:
      out->push_back(char_of(first));
      for (int k = 0; k < r.m_count; ++k)
        out->push_back(attr_of(cells[i + k]));
      break;
    case tbm_run_attr_repeat:
      out->push_back(attr_of(first));
      for (int k = 0; k < r.m_count; ++k)
        out->push_back(char_of(cells[i + k]));
      break;
    default:
      out->push_back(first == c_clear ? 0 : char_of(first));
      out->push_back(first == c_clear ? 0 : attr_of(first));
      break;
    }
    i += r.m_count;
  }
}

size_t decode_runs(const uint8_t* data, size_t size, size_t pos, cell_t* out,
                   size_t count, bool clear_runs) {
  size_t done = 0;
  auto fail = [&](const char* what) {
    throw tool_error(std::string(what) + " after " + std::to_string(done) +
                     " of " + std::to_string(count) + " cells (byte " +
                     std::to_string(pos) + ")");
  };
  while (done < count) {
    if (pos >= size)
      fail("compressed data ends");
    uint8_t b = data[pos++];
    size_t n = tbm_run_count(b);
    if (n > count - done)
      fail("a run goes past the end of the picture");
    tbm_run_kind_t kind = tbm_run_kind(b);
    size_t need = tbm_run_payload_size(kind, unsigned(n));
    if (need > size - pos)
      fail("compressed data ends inside a run");
    const uint8_t* p = data + pos;
    for (size_t k = 0; out && k < n; ++k) {
      cell_t c;
      switch (kind) {
      case tbm_run_uncompressed:
        c = cell_t(p[2 * k] | p[2 * k + 1] << 8);
        break;
      case tbm_run_char_repeat:
        c = cell_t(p[0] | p[1 + k] << 8);
        break;
      case tbm_run_attr_repeat:
        c = cell_t(p[1 + k] | p[0] << 8);
        break;
      default:
        c = cell_t(p[0] | p[1] << 8);
        if (clear_runs && c == 0)
          c = c_clear;
        break;
      }
      out[done + k] = c;
    }
    pos += need;
    done += n;
  }
  return pos;
}

} // namespace tool_picture
