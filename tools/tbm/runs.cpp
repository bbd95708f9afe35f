/*
 * Converts cells to and from a stream of runs. A run opens with a byte that holds its kind in the
 * top two bits and its length less one in the low six; the characters and attributes it needs
 * follow. Encoding takes one row at a time and plans the cheapest split before writing, while
 * decoding counts cells alone and knows nothing of rows. With clear_runs, a repeated zero cell
 * means transparent, so the encoder keeps drawn zeros out of that kind.
 */
#include "runs.h"

#include <string>

namespace tbm_tool {

namespace {

// The first run of the best encoding from one cell onwards. The next run is found m_count entries
// further right.
struct run_choice {
  size_t m_cost; // bytes from this cell to the end of the row
  uint8_t m_kind;
  uint8_t m_count;
};

uint8_t char_of(cell_t c) { return uint8_t(c & 0xFF); }
uint8_t attr_of(cell_t c) { return uint8_t((c >> 8) & 0xFF); }

// Shortest encoding of every suffix of the row, filled from the right:
// best[i] is the cheapest first run for cells i..width-1. Each run kind's
// cost depends only on its length and whether its cells qualify, so trying
// every kind and every length up to 64 at every cell is exact.
std::vector<run_choice> plan_row(const cell_t* cells, int width,
                                 bool clear_runs) {
  // The extra entry stands for the empty rest after the last cell. It costs nothing, so a run that
  // reaches the row's end needs no special case.
  std::vector<run_choice> best(size_t(width) + 1);
  best[width] = {0, 0, 0};
  for (int i = width - 1; i >= 0; --i) {
    run_choice b = {SIZE_MAX, 0, 0};
    auto consider = [&](uint8_t kind, int n, size_t bytes) {
      size_t cost = bytes + best[i + n].m_cost;
      // Strictly less, so on a tie the candidate tried first stays: the shorter run, or the kind
      // tested earlier at the same length.
      if (cost < b.m_cost)
        b = {cost, kind, uint8_t(n)};
    };
    int limit = width - i < c_run_max ? width - i : c_run_max;
    cell_t first = cells[i];
    // A transparent cell can be stored by the repeat kind alone, so its run ends at the first
    // drawn cell.
    if (first == c_clear) {
      for (int n = 1; n <= limit && cells[i + n - 1] == c_clear; ++n)
        consider(run_cell_repeat, n, 3);
    } else {
      bool same_char = true, same_attr = true;
      // A drawn zero cell must not become a repeat here, as it would decode as transparent. Ten of
      // them cost 2 + 10 = 12 bytes as a character repeat instead of 3.
      bool same_cell = !(clear_runs && first == 0);
      for (int n = 1; n <= limit; ++n) {
        cell_t c = cells[i + n - 1];
        if (c == c_clear)
          break;
        // Once one of these turns false it stays false for longer runs, because every longer run
        // contains the cell that broke it.
        same_char = same_char && char_of(c) == char_of(first);
        same_attr = same_attr && attr_of(c) == attr_of(first);
        same_cell = same_cell && c == first;
        if (same_cell)
          consider(run_cell_repeat, n, 3);
        if (same_char)
          consider(run_char_repeat, n, 2 + size_t(n));
        if (same_attr)
          consider(run_attr_repeat, n, 2 + size_t(n));
        // This kind fits any drawn cells, so each drawn cell has at least one candidate. Three
        // different characters in one colour cost 7 bytes this way and 5 as an attribute repeat.
        consider(run_uncompressed, n, 1 + 2 * size_t(n));
      }
    }
    best[i] = b;
  }
  return best;
}

} // namespace

size_t encoded_row_size(const cell_t* cells, int width, bool clear_runs) {
  return plan_row(cells, width, clear_runs)[0].m_cost;
}

void encode_row(const cell_t* cells, int width, bool clear_runs,
                std::vector<uint8_t>* out) {
  std::vector<run_choice> best = plan_row(cells, width, clear_runs);
  // Visits the entries where a chosen run starts; those in between belong to splits not taken.
  for (int i = 0; i < width;) {
    const run_choice& r = best[i];
    out->push_back(uint8_t(r.m_kind | (r.m_count - 1)));
    cell_t first = cells[i];
    switch (r.m_kind) {
    case run_uncompressed:
      for (int k = 0; k < r.m_count; ++k) {
        out->push_back(char_of(cells[i + k]));
        out->push_back(attr_of(cells[i + k]));
      }
      break;
    case run_char_repeat:
      out->push_back(char_of(first));
      for (int k = 0; k < r.m_count; ++k)
        out->push_back(attr_of(cells[i + k]));
      break;
    case run_attr_repeat:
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

// Fills exactly count cells or throws, and returns the position just after the last byte used.
// Cells decoded before a failure stay in out.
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
    size_t n = size_t(b & 0x3F) + 1;
    if (n > count - done)
      fail("a run goes past the end of the picture");
    uint8_t kind = b & 0xC0;
    // The bytes that follow the run byte. For n = 5 that is 10 uncompressed, 2 for a repeated cell
    // and 6 for a repeated character or attribute.
    size_t need = kind == run_uncompressed  ? 2 * n
                  : kind == run_cell_repeat ? 2
                                            : n + 1;
    // pos is at most size here, so the subtraction cannot wrap, and the reads below stay within
    // data.
    if (need > size - pos)
      fail("compressed data ends inside a run");
    const uint8_t* p = data + pos;
    for (size_t k = 0; k < n; ++k) {
      cell_t c;
      switch (kind) {
      case run_uncompressed:
        c = cell_t(p[2 * k] | p[2 * k + 1] << 8);
        break;
      case run_char_repeat:
        c = cell_t(p[0] | p[1 + k] << 8);
        break;
      case run_attr_repeat:
        c = cell_t(p[1 + k] | p[0] << 8);
        break;
      default:
        c = cell_t(p[0] | p[1] << 8);
        // A zero cell in one of the other kinds stays a drawn cell.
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

} // namespace tbm_tool
