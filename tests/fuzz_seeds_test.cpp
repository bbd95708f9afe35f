// The fuzz seeds made in code are inputs their targets accept, so that each
// fuzzer starts from a sound input rather than from a rejected one.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "menu_config.h"
#include "picture/import.h"
#include "support/fuzz_seeds.h"
#include "support/tbm_builder.h"
#include "unpacker.h"

namespace {

using tessel_test::fuzz_seed;

// A seed names its target by string alone, so a renamed or deleted fuzz target would leave its
// seeds feeding nothing. Here stat on the target's source file fails for such a seed.
TEST(fuzz_seeds, each_names_an_existing_target) {
  for (const fuzz_seed& s : tessel_test::fuzz_seeds()) {
    const std::string source =
        std::string(TESSEL_SOURCE_DIR) + "/tests/fuzz/" + s.target + ".cpp";
    struct stat st;
    EXPECT_EQ(stat(source.c_str(), &st), 0) << s.target << "/" << s.name;
  }
}

TEST(fuzz_seeds, tbm_seeds_are_valid_images_of_their_layout) {
  const struct {
    const char* name;
    uint16_t format;
    coord_t width, height;
  } c_expected[] = {{"plain", tbm_format_plain, 2, 1},
                    {"xbin", tbm_format_xbin, 5, 2},
                    {"wide", tbm_format_xbin, 8192, 1}};
  // Counts the matches, because a renamed seed would fall through both loops without a single
  // check. Three are expected, one for each row of the table.
  size_t found = 0;
  for (const fuzz_seed& s : tessel_test::fuzz_seeds()) {
    if (s.target != "tbm_fuzz")
      continue;
    for (const auto& e : c_expected) {
      if (s.name != e.name)
        continue;
      found++;
      SCOPED_TRACE(s.name);
      tessel_test::tbm_bytes image(s.bytes);
      // Stops the test before the header of an invalid image is read.
      ASSERT_TRUE(image.image.valid());
      // Only the format bits are compared, so other flags in the header do not matter here.
      EXPECT_EQ((uint16_t)(image.image.header().flags & tbm_format_mask),
                e.format);
      EXPECT_EQ((coord_t)image.image.header().width, e.width);
      EXPECT_EQ((coord_t)image.image.header().height, e.height);
    }
  }
  EXPECT_EQ(found, 3u);
}

// The widest seed reaches the importer whole in each TBM target's framing
// and decodes to its runs.
TEST(fuzz_seeds, the_wide_tbm_seed_imports_in_every_tbm_target) {
  size_t found = 0;
  for (const fuzz_seed& s : tessel_test::fuzz_seeds()) {
    if (s.name != "wide")
      continue;
    SCOPED_TRACE(s.target);
    found++;
    // A copy, since the framing differs by target: tbm_tbm_fuzz puts the four tag bytes in front
    // of its input itself, so its seed lacks them and they are added here, while the
    // tbm_detect_fuzz seed has one byte before the image, which is dropped.
    std::vector<uint8_t> image = s.bytes;
    if (s.target == "tbm_tbm_fuzz")
      image.insert(image.begin(), {'T', 'B', 'M', 'a'});
    else if (s.target == "tbm_detect_fuzz")
      image.erase(image.begin());
    const tool_picture::picture p =
        s.target == "tbm_detect_fuzz"
            ? tool_picture::import_picture("a.tbm", image,
                                           tool_picture::import_options())
            : tool_picture::import_tbm(image.data(), image.size());
    ASSERT_EQ(p.m_width, 8192);
    EXPECT_EQ(p.at(0, 0), 0x1F41);
    // Column 8127 is the last one before the final 64. 8127 / 64 is 126 and 126 % 26 is 22, so the
    // cell must be 0x1F41 + 22 = 0x1F57.
    EXPECT_EQ(p.at(8191 - 64, 0), 0x1F41 + 126 % 26);
    EXPECT_EQ(p.at(8191, 0), tool_picture::c_clear);
  }
  EXPECT_EQ(found, 3u);
}

// The importers' seeds decode to the cells their comments promise.
TEST(fuzz_seeds, picture_seeds_import_to_their_cells) {
  using tool_picture::picture;
  const struct {
    const char* target;
    picture (*import)(const uint8_t*, size_t);
    int width, height;
    int x, y;
    tool_picture::cell_t cell;
  } c_cases[] = {
      {"tbm_tundra_fuzz", tool_picture::import_tundra, 80, 2, 4, 1, 0xF064},
      {"tbm_idf_fuzz", tool_picture::import_idf, 3, 2, 1, 1, 0x1E62},
  };
  // Kept in a local for the whole test, since the seed pointer below points into this vector.
  const std::vector<fuzz_seed> seeds = tessel_test::fuzz_seeds();
  for (const auto& c : c_cases) {
    SCOPED_TRACE(c.target);
    const fuzz_seed* seed = nullptr;
    // There is no break, so with several seeds for one target the last is the one imported.
    for (const fuzz_seed& s : seeds)
      if (s.target == c.target)
        seed = &s;
    ASSERT_NE(seed, nullptr);
    const picture p = c.import(seed->bytes.data(), seed->bytes.size());
    EXPECT_EQ(p.m_width, c.width);
    EXPECT_EQ(p.m_height, c.height);
    EXPECT_EQ(p.at(c.x, c.y), c.cell);
  }
}

TEST(fuzz_seeds, the_configuration_seed_lists_a_section_of_two_articles) {
  const std::vector<fuzz_seed> seeds = tessel_test::fuzz_seeds();
  const fuzz_seed* seed = nullptr;
  for (const fuzz_seed& s : seeds)
    if (s.target == "submenu_config_fuzz")
      seed = &s;
  ASSERT_NE(seed, nullptr);
  // Split as the target does: the length, the menu, the section.
  const std::vector<uint8_t>& b = seed->bytes;
  ASSERT_GE(b.size(), 2u);
  // The length is 16 bits, low byte first: bytes 0x10 and 0x01 give 272.
  const size_t menu_size = b[0] | (b[1] << 8);
  // Without this bound the section's size, b.size() - 2 - menu_size, would wrap around to a huge
  // value.
  ASSERT_LE(2 + menu_size, b.size());

  unpacker menu(b.data() + 2, (segsize_t)menu_size);
  menu_config::text name;
  segsize_t count = 0;
  // The calls share one unpacker and go in the order of the data: magic, head, then records. A
  // null result means success.
  ASSERT_EQ(menu_config::try_open(&menu, menu_config::c_menu_magic), nullptr);
  ASSERT_EQ(menu_config::try_read_menu_head(&menu, &name, &count), nullptr);
  ASSERT_EQ(count, 1u);
  menu_config::menu_record record;
  ASSERT_EQ(menu_config::try_read_menu_record(&menu, &record), nullptr);
  // The path comes with its length, which bounds the string instead of a terminator.
  EXPECT_EQ(std::string((const char*)record.path.chars, record.path.length),
            "s");

  unpacker section(b.data() + 2 + menu_size,
                   (segsize_t)(b.size() - 2 - menu_size));
  menu_config::submenu_fields fields;
  ASSERT_EQ(menu_config::try_open(&section, menu_config::c_submenu_magic),
            nullptr);
  ASSERT_EQ(menu_config::try_read_submenu_fields(&section, &fields), nullptr);
  // Asserted first, because the loop reads exactly two articles from what follows the fields.
  ASSERT_EQ(fields.placement.option_count, 2u);
  for (int i = 0; i < 2; i++) {
    menu_config::article_fields article;
    EXPECT_EQ(menu_config::try_read_article(&section, &article), nullptr) << i;
  }
}

} // namespace
