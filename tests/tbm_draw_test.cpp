// Drawing TBM images: the plain path, the XBin-style decoder with its
// clipping and transparent runs, fades, and a randomised comparison of both
// formats against a naive decoder of the whole picture.
#include <gtest/gtest.h>

#include <random>

#include "graphics.h"
#include "support/cells.h"
#include "support/death.h"
#include "support/tbm_builder.h"

using namespace tessel_test;

namespace {

// chars() prints a stored NUL cell as a dot too, so a test that must tell one from this background
// also compares attributes: 00 against 07.
const termel_t c_bg = termel::from('.', 7, 0);

// 7 x 2: every run kind in the first row, a transparent run and a stored
// NUL cell in the second.
std::vector<xbin_row> sample_rows() {
  // The runs add up to 2 + 3 + 2 cells and 2 + 3 + 1 + 1 cells, matching the width of 7 that
  // callers pass to xbin_tbm. The last zero sits in an uncompressed run and so is drawn, whereas
  // skip_run leaves the target alone.
  return {
      {raw_run("ab", 0x1F), char_run('c', {0x1E, 0x1D, 0x1C}),
       attr_run(0x2A, "de")},
      {cell_run(termel::from('f', 0x4B), 2), skip_run(3), raw_run("g", 0x07),
       xbin_run{tbm_run_uncompressed, {0}}},
  };
}

std::string draw_chars(const tbm& t, coord_t x, coord_t y, coord_t w,
                       coord_t h) {
  cells c(w, h, c_bg);
  graphics g(&c.b);
  g.draw_tbm(x, y, t);
  return chars(c.b);
}

} // namespace

TEST(tbm_draw, every_run_kind_at_the_origin) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  cells c(9, 3, c_bg);
  graphics g(&c.b);
  // The 9 x 3 target leaves a border of background around the image, which would show a write
  // beyond it. In row 1, columns 3 to 5 keep 07 because they are transparent, while column 7 gets
  // 00 from the stored NUL.
  g.draw_tbm(1, 0, img.image);
  EXPECT_EQ(chars(c.b), ".abcccde.\n"
                        ".ff...g..\n"
                        ".........\n");
  EXPECT_EQ(attrs(c.b), "07 1F 1F 1E 1D 1C 2A 2A 07\n"
                        "07 4B 4B 07 07 07 07 00 07\n"
                        "07 07 07 07 07 07 07 07 07\n");
}

TEST(tbm_draw, left_of_the_target_starts_mid_run) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  cells c(6, 2, c_bg);
  graphics g(&c.b);
  // Column 3 of the image (inside the character repeat) lands in column 0.
  g.draw_tbm(-3, 0, img.image);
  // The 'c' run spans image columns 2 to 4, so one cell of it is cut off and the attributes
  // continue with 1D and 1C rather than starting again at 1E.
  EXPECT_EQ(chars(c.b), "ccde..\n"
                        "..g...\n");
  EXPECT_EQ(attrs(c.b), "1D 1C 2A 2A 07 07\n"
                        "07 07 07 00 07 07\n");
}

TEST(tbm_draw, clipped_on_every_side_within_runs) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  // At (-1, -1) image row 1 lands in row 0 and shows columns 1 to 5: one 'f' of the pair, three
  // transparent cells and the 'g'. The last three positions lie just past the bottom, left and
  // right edges of the 5 x 3 target, so nothing may be drawn.
  struct {
    coord_t x, y;
    const char* expected;
  } cases[] = {
      {-1, -1,
       "f...g\n"
       ".....\n"
       ".....\n"},
      {2, 1,
       ".....\n"
       "..abc\n"
       "..ff.\n"},
      {-4, 1,
       ".....\n"
       "cde..\n"
       ".g...\n"},
      {0, 3,
       ".....\n"
       ".....\n"
       ".....\n"},
      {-7, 0,
       ".....\n"
       ".....\n"
       ".....\n"},
      {5, 0,
       ".....\n"
       ".....\n"
       ".....\n"},
  };
  for (auto& k : cases)
    EXPECT_EQ(draw_chars(img.image, k.x, k.y, 5, 3), k.expected)
        << k.x << "," << k.y;
}

TEST(tbm_draw, transparent_run_keeps_background_and_stored_nul_overwrites) {
  tbm_bytes img(xbin_tbm(4, {{skip_run(2), raw_run("..", 0x00)}}));
  cells c("WXYZ", 0x4E);
  graphics g(&c.b);
  g.draw_tbm(0, 0, img.image);
  EXPECT_EQ(chars(c.b), "WX..\n");
  EXPECT_EQ(attrs(c.b), "4E 4E 00 00\n");
}

TEST(tbm_draw, subregion_clip_and_origin_apply) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  cells c(8, 3, c_bg);
  graphics g(&c.b);
  graphics::subregion_state s;
  // The new origin shifts the drawing positions but not the clip, which stays at bitmap columns 1
  // to 5 and rows 0 and 1.
  g.enter_subregion(point(2, 1), rect(1, 0, 6, 2), &s);
  g.draw_tbm(-2, -1, img.image);
  g.draw_tbm(2, 0, img.image);
  g.leave_subregion(&s);
  // The first image starts at bitmap (0, 0) and shows columns 1-5; the
  // second starts at bitmap (4, 1), is cut at column 6 and covers the 'g'.
  EXPECT_EQ(chars(c.b), ".bcccd..\n"
                        ".f..ab..\n"
                        "........\n");
}

TEST(tbm_draw, tall_image_decodes_only_the_visible_rows) {
  std::vector<xbin_row> rows;
  // Digit and letter together differ for each of the 200 rows, so the output tells which row was
  // drawn: 122 gives '2' and 'M'. It also means no visible row can share data with a poisoned one.
  for (int y = 0; y < 200; y++)
    rows.push_back({raw_run(std::string(1, (char)('0' + y % 10)), 0x07),
                    cell_run(termel::from((char)('A' + y / 10), 0x17), 3)});
  tbm_bytes img(xbin_tbm(4, rows));
  // Poison every row outside 100-124 after validation: a decoder that read
  // any of them would draw '?' cells or stop on a bad run.
  const unsigned char* index = img.raw() + 14;
  for (int y = 0; y < 200; y++) {
    if (y >= 100 && y < 125)
      continue;
    // Index entries are 16-bit, low byte first, and count from the start of the index itself,
    // which follows 14 bytes of headers.
    const unsigned ofs = index[2 * y] | (index[2 * y + 1] << 8);
    memset(img.raw() + 14 + ofs, 0x3F, 2);
  }
  cells c(4, 25, c_bg);
  graphics g(&c.b);
  g.draw_tbm(0, -100, img.image);
  EXPECT_EQ(chars(c.b, rect(0, 0, 4, 3)), "0KKK\n"
                                          "1KKK\n"
                                          "2KKK\n");
  EXPECT_EQ(chars(c.b, rect(0, 22, 4, 25)), "2MMM\n"
                                            "3MMM\n"
                                            "4MMM\n");
}

TEST(tbm_draw, runs_right_of_the_clip_are_not_read) {
  tbm_bytes img(xbin_tbm(5, {{raw_run("abc", 0x07), raw_run("de", 0x07)}}));
  // The second run byte follows the first run's byte and 3 cells. Poisoned
  // as a 64-cell uncompressed run it reaches past the data: a decoder that
  // read it would stop on the failed read.
  const unsigned char* index = img.raw() + 14;
  const unsigned ofs = index[0] | (index[1] << 8);
  img.raw()[14 + ofs + 7] = 0x3F;
  // In both draws the clip ends right behind image column 2, the last cell of the first run, so
  // the decoder has to stop exactly at a run boundary.
  EXPECT_EQ(draw_chars(img.image, 0, 0, 3, 1), "abc\n");
  EXPECT_EQ(draw_chars(img.image, -1, 0, 2, 1), "bc\n");
}

TEST(tbm_draw, rows_may_share_data_and_come_in_any_order) {
  std::vector<xbin_row> rows = {{raw_run("ab", 0x07)},
                                {cell_run(termel::from('z', 0x07), 2)},
                                {raw_run("ab", 0x07)}};
  tbm_bytes img(xbin_tbm(2, rows, true));
  EXPECT_EQ(draw_chars(img.image, 0, 0, 2, 3), "ab\n"
                                               "zz\n"
                                               "ab\n");
  // Three rows, two distinct: the first and last index entries are equal.
  EXPECT_EQ(img.raw()[14], img.raw()[18]);
}

TEST(tbm_draw, fade_zero_blackens_colours_but_not_transparent_cells) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  cells c(7, 2, termel::from('#', 0x3B));
  graphics g(&c.b);
  g.draw_tbm_fade(0, 0, img.image, 0);
  EXPECT_EQ(chars(c.b), "abcccde\n"
                        "ff###g.\n");
  // The characters are still written, only black on black. The three transparent cells keep 3B, so
  // the fade works on image cells and not on the target.
  EXPECT_EQ(attrs(c.b), "00 00 00 00 00 00 00\n"
                        "00 00 3B 3B 3B 00 00\n");
}

TEST(tbm_draw, fade_applies_to_every_run_kind) {
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  cells c(7, 2, c_bg);
  graphics g(&c.b);
  // In the second row the 'g' has 07, whose foreground 7 turns into 8, and the stored NUL stays
  // 00. The transparent columns still read 07 because their cells are not written.
  g.draw_tbm_fade(0, 0, img.image, 8);
  // Level 8: 15->7, 14->6, 13->8, 12->8, 11->3, 10->2, 1->1, 2->8, 4->4.
  EXPECT_EQ(attrs(c.b), "17 17 16 18 18 82 82\n"
                        "43 43 07 07 07 08 00\n");
}

TEST(tbm_draw, plain_image_is_drawn_like_a_bitmap) {
  std::vector<termel_t> cells3x2;
  for (char ch : std::string("abcdef"))
    cells3x2.push_back(termel::from(ch, 0x1F));
  tbm_bytes img(plain_tbm(3, 2, cells3x2));
  EXPECT_EQ(draw_chars(img.image, -1, 1, 4, 3), "....\n"
                                                "bc..\n"
                                                "ef..\n");
  cells c(3, 1, c_bg);
  graphics g(&c.b);
  // At y -1 only the second image row is visible. Level 5 turns 1F into 08: background 1 to 0,
  // foreground 15 to 8.
  g.draw_tbm_fade(0, -1, img.image, 5);
  EXPECT_EQ(chars(c.b), "def\n");
  EXPECT_EQ(attrs(c.b), "08 08 08\n");
}

TEST(tbm_draw_death, invalid_image_and_unreasonable_position) {
  cells c(4, 4, c_bg);
  graphics g(&c.b);
  EXPECT_ASSERTION(g.draw_tbm(0, 0, tbm()), "valid()");
  EXPECT_ASSERTION(g.draw_tbm_fade(0, 0, tbm(), 3), "valid()");
  tbm_bytes img(xbin_tbm(7, sample_rows()));
  // The right edge would be 16380 + 7 = 16387, and such a rectangle stops on an assertion rather
  // than being clipped.
  EXPECT_ASSERTION(g.draw_tbm(16380, 0, img.image), "r.reasonable()");
  EXPECT_ASSERTION(g.draw_tbm_fade(0, 0, img.image, 16),
                   "n_fade < termviz::fade_steps");
}

namespace {

// A random row of runs covering width cells; with transparency some
// termel repeats are transparent.
xbin_row random_row(std::mt19937& rng, coord_t width, bool transparency) {
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // A quarter of the cells are forced to zero, which would otherwise be rare, because zero means
  // transparent in a cell repeat but is an ordinary stored cell elsewhere.
  auto cell = [&] { return (termel_t)(pick(0, 3) == 0 ? 0 : pick(0, 0xFFFF)); };
  xbin_row row;
  for (int x = 0; x < width;) {
    const int n = pick(1, std::min((int)tbm_run_count_max, width - x));
    xbin_run r{(tbm_run_kind_t)pick(0, 3), {}};
    const termel_t first = cell();
    for (int i = 0; i < n; i++) {
      const termel_t t = cell();
      switch (r.kind) {
      case tbm_run_uncompressed:
        r.cells.push_back(t);
        break;
      case tbm_run_char_repeat:
        r.cells.push_back((termel_t)((first & 0xFF) | (t & 0xFF00)));
        break;
      case tbm_run_attr_repeat:
        r.cells.push_back((termel_t)((first & 0xFF00) | (t & 0xFF)));
        break;
      case tbm_run_cell_repeat:
        // Without transparency a repeated zero is replaced by a space on 07. The plain format
        // draws zero cells, so leaving it would make the two formats disagree.
        r.cells.push_back(transparency || first != 0 ? first : 0x0720);
        break;
      }
    }
    row.push_back(r);
    x += n;
  }
  return row;
}

// What drawing p at local (x, y) of g must leave in the target: every
// visible, non-transparent cell copied through the fade.
std::vector<termel_t> naive_draw(const decoded_picture& p, const graphics& g,
                                 std::vector<termel_t> target, coord_t x,
                                 coord_t y, int fade) {
  // The clip is in bitmap coordinates and must lie within the bitmap, as it is the only guard on
  // the index into target below.
  const rect clip = g.clip();
  const coord_t bw = g.b()->width();
  for (int j = 0; j < p.height; j++)
    for (int i = 0; i < p.width; i++) {
      const int tx = g.origin().x + x + i, ty = g.origin().y + y + j;
      if (tx < clip.x1 || tx >= clip.x2 || ty < clip.y1 || ty >= clip.y2)
        continue;
      const size_t at = (size_t)(i + j * p.width);
      if (p.transparent[at])
        continue;
      termel_t t = p.cells[at];
      // A negative fade stands for draw_tbm; levels 0 to 15 go through the table, 15 included.
      if (fade >= 0)
        t = termel::with_attribute(
            t, termviz::fade_seqs[fade][termel::foreground(t)],
            termviz::fade_seqs[fade][termel::background(t)]);
      target[(size_t)(tx + ty * bw)] = t;
    }
  return target;
}

} // namespace

TEST(tbm_draw_property, xbin_plain_and_naive_reference_agree) {
  // The fixed seed lets the round number in a failure message lead back to the same picture on the
  // next run.
  std::mt19937 rng(20261218);
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int round = 0; round < 3000; round++) {
    const bool transparency = round % 2 == 1;
    const coord_t w = (coord_t)pick(1, round % 7 == 0 ? 150 : 30);
    const coord_t h = (coord_t)pick(1, 30);
    std::vector<xbin_row> rows;
    for (int y = 0; y < h; y++)
      rows.push_back(random_row(rng, w, transparency));
    const decoded_picture pic = decode(w, rows);
    tbm_bytes xbin(xbin_tbm(w, rows, pick(0, 1) == 1));

    const coord_t tw = (coord_t)pick(1, 24), th = (coord_t)pick(1, 14);
    std::vector<termel_t> background;
    for (int i = 0; i < tw * th; i++)
      background.push_back((termel_t)pick(0, 0xFFFF));
    cells target(tw, th, 0);
    target.data = background;
    graphics g(&target.b);
    graphics::subregion_state s;
    // The rectangle may stick out of the target, and its right or lower edge may come before the
    // opposite one, so empty clips get tested as well.
    const rect sub_clip((coord_t)pick(-5, tw), (coord_t)pick(-5, th),
                        (coord_t)pick(-2, tw + 5), (coord_t)pick(-2, th + 5));
    g.enter_subregion(point((coord_t)pick(-8, 8), (coord_t)pick(-8, 8)),
                      sub_clip, &s);
    const coord_t x = (coord_t)pick(-w - 3, tw + 3);
    const coord_t y = (coord_t)pick(-h - 3, th + 3);
    const int fade = pick(-1, 15);
    // The reference reads origin and clip from g, so it has to be computed after enter_subregion.
    // It works on its own copy of the background.
    const std::vector<termel_t> expected =
        naive_draw(pic, g, background, x, y, fade);

    if (fade < 0)
      g.draw_tbm(x, y, xbin.image);
    else
      g.draw_tbm_fade(x, y, xbin.image, (uint8_t)fade);
    ASSERT_EQ(target.data, expected)
        << "xbin, round " << round << ": " << w << "x" << h << " at " << x
        << "," << y << " fade " << fade;

    if (!transparency) {
      tbm_bytes plain(plain_tbm(w, h, pic.cells));
      // Without restoring the background the XBin result would still be there, and a plain draw
      // that did nothing would pass.
      target.data = background;
      if (fade < 0)
        g.draw_tbm(x, y, plain.image);
      else
        g.draw_tbm_fade(x, y, plain.image, (uint8_t)fade);
      ASSERT_EQ(target.data, expected)
          << "plain, round " << round << ": " << w << "x" << h << " at " << x
          << "," << y << " fade " << fade;
    }
    g.leave_subregion(&s);
  }
}
