// The row compressor: shortest output, and the decoder gives back the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "picture/picture_test_util.h"
#include "picture/runs.h"

using namespace tool_picture;

namespace {

// Cheapest encoding over every split into runs, by trying each run from
// each cell against the cheapest rest of the row from its end.
size_t brute_force_size(const std::vector<cell_t>& row, bool clear_runs) {
  std::vector<size_t> best(row.size() + 1, SIZE_MAX);
  best[row.size()] = 0;
  for (size_t from = row.size(); from-- > 0;) {
    bool any_clear = false, all_clear = true, same_char = true,
         same_attr = true, same_cell = true;
    for (size_t n = 1; n <= 64 && from + n <= row.size(); ++n) {
      size_t k = from + n - 1;
      any_clear |= row[k] == c_clear;
      all_clear &= row[k] == c_clear;
      same_char &= (row[k] & 0xFF) == (row[from] & 0xFF);
      same_attr &= (row[k] & 0xFF00) == (row[from] & 0xFF00);
      same_cell &= row[k] == row[from];
      size_t rest = best[from + n], b = best[from];
      if (all_clear)
        b = std::min(b, 3 + rest);
      if (!any_clear) {
        if (same_cell && !(clear_runs && row[from] == 0))
          b = std::min(b, 3 + rest);
        if (same_char || same_attr)
          b = std::min(b, 2 + n + rest);
        b = std::min(b, 1 + 2 * n + rest);
      }
      best[from] = b;
    }
  }
  return best[0];
}

// Rows for each run kind to pay off. Kind 0: few distinct characters and
// attributes. Then, broken now and then, long stretches of one cell (or
// of transparent cells), of one character with every attribute different,
// of one attribute with every character different, and all cells different:
// there the 64-cell limit of a run matters.
std::vector<cell_t> random_row(std::mt19937& rng, int width, bool with_clear,
                               int kind = 0) {
  std::vector<cell_t> row(static_cast<size_t>(width));
  cell_t last = 0x0720;
  for (cell_t& c : row) {
    unsigned r = rng();
    bool keep = r % 128 != 0;
    cell_t any = (r >> 8) & 0xFFFF;
    switch (kind) {
    case 0:
      c = cell_t((r & 1 ? 0x20 : 0xDB) | (r & 6 ? 0x07 : 0x00) << 8);
      if (r % 11 == 0)
        c = 0;
      if (with_clear && r % 7 == 0)
        c = c_clear;
      break;
    case 1:
      c = keep ? last : with_clear && r & 0x80 ? c_clear : any & 0x0101;
      break;
    case 2:
      c = (keep ? last & 0xFF : any & 0xFF) | (any & 0xFF00);
      break;
    case 3:
      c = (keep ? last & 0xFF00 : any & 0xFF00) | (any & 0xFF);
      break;
    default:
      c = any;
      break;
    }
    last = c;
  }
  return row;
}

std::vector<cell_t> round_trip(const std::vector<cell_t>& row,
                               bool clear_runs) {
  std::vector<uint8_t> bytes;
  encode_row(row.data(), int(row.size()), clear_runs, &bytes);
  EXPECT_EQ(bytes.size(),
            encoded_row_size(row.data(), int(row.size()), clear_runs));
  std::vector<cell_t> back(row.size());
  size_t end = decode_runs(bytes.data(), bytes.size(), 0, back.data(),
                           back.size(), clear_runs);
  EXPECT_EQ(end, bytes.size());
  return back;
}

} // namespace

TEST(tbm_runs, compressor_is_as_short_as_exhaustive_search) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 800; ++trial) {
    bool clear_runs = trial % 2 == 0;
    // Short rows of few cells, then long rows of each kind.
    int width = trial < 300 ? 1 + trial % 12 : 1 + int(rng() % 300);
    int kind = trial < 300 ? 0 : trial / 2 % 5;
    std::vector<cell_t> row = random_row(rng, width, clear_runs, kind);
    SCOPED_TRACE(trial);
    EXPECT_EQ(encoded_row_size(row.data(), int(row.size()), clear_runs),
              brute_force_size(row, clear_runs));
    EXPECT_EQ(round_trip(row, clear_runs), row);
  }
}

TEST(tbm_runs, long_rows_split_into_runs_of_at_most_64) {
  std::mt19937 rng(3);
  for (int width : {63, 64, 65, 128, 129, 300}) {
    SCOPED_TRACE(width);
    std::vector<cell_t> same(size_t(width), 0x1FDB);
    EXPECT_EQ(encoded_row_size(same.data(), width, true),
              3 * size_t((width + 63) / 64));
    EXPECT_EQ(round_trip(same, true), same);
    std::vector<cell_t> mixed = random_row(rng, width, true);
    EXPECT_EQ(round_trip(mixed, true), mixed);
  }
}

TEST(tbm_runs, black_nul_cells_never_become_transparent) {
  std::vector<cell_t> row(10, 0);
  std::vector<uint8_t> bytes;
  encode_row(row.data(), 10, true, &bytes);
  // No cell-repeat run: that would be the transparent run.
  EXPECT_NE(tbm_run_kind(bytes[0]), tbm_run_cell_repeat);
  EXPECT_EQ(round_trip(row, true), row);
  // Without transparency (XBin) the repeat of cell 0 is the shortest.
  EXPECT_EQ(encoded_row_size(row.data(), 10, false), 3u);
}

TEST(tbm_runs, transparent_cells_are_repeat_runs_of_cell_zero) {
  std::vector<cell_t> row = {0x0741, c_clear, c_clear, c_clear, 0x0742};
  std::vector<uint8_t> bytes;
  encode_row(row.data(), 5, true, &bytes);
  std::vector<uint8_t> transparent = {tbm_run_byte(tbm_run_cell_repeat, 3), 0,
                                      0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), transparent.begin(),
                        transparent.end()),
            bytes.end());
  EXPECT_EQ(round_trip(row, true), row);
}

TEST(tbm_runs, decoder_refuses_short_or_overlong_data) {
  struct bad_case {
    std::vector<uint8_t> m_bytes;
    size_t m_cells;
    const char* m_message;
  };
  const bad_case cases[] = {
      {{}, 1, "compressed data ends after 0 of 1 cells"},
      {{0x01, 'a', 7}, 2, "compressed data ends inside a run"},
      {{0xC3, 'a', 7}, 2, "a run goes past the end of the picture"},
      {{0x41, 'a', 7}, 2, "compressed data ends inside a run"},
      {{0x81, 7, 'a'}, 2, "compressed data ends inside a run"},
      {{0xC1, 'a'}, 2, "compressed data ends inside a run"},
  };
  for (const bad_case& c : cases) {
    std::vector<cell_t> out(c.m_cells);
    std::string error = picture_test::error_of([&] {
      decode_runs(c.m_bytes.data(), c.m_bytes.size(), 0, out.data(), c.m_cells,
                  true);
    });
    EXPECT_NE(error.find(c.m_message), std::string::npos) << error;
  }
}

TEST(tbm_runs, each_run_kind_decodes_as_documented) {
  const std::vector<uint8_t> bytes = {
      0x01, 'a',  0x07, 'b',  0x1F, // two stored cells
      0x41, 'c',  0x02, 0x03,       // one character, two attributes
      0x81, 0x04, 'd',  'e',        // one attribute, two characters
      0xC1, 'f',  0x05,             // one cell twice
      0xC0, 0x00, 0x00};            // transparent
  std::vector<cell_t> out(9);
  decode_runs(bytes.data(), bytes.size(), 0, out.data(), 9, true);
  EXPECT_EQ(out, (std::vector<cell_t>{0x0761, 0x1F62, 0x0263, 0x0363, 0x0464,
                                      0x0465, 0x0566, 0x0566, c_clear}));
}
