// The configuration files as the reader and tycfg both read them: chunk
// headers, records cut short anywhere, and the rules on what was read.
#include "menu_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace menu_config;

// A chunk: the tag, the 32-bit little-endian size, the body.
std::string chunk(const char* tag, const std::string& body,
                  uint32_t size = uint32_t(-1)) {
  // The default of all ones means "use the real body size"; a test passes another value to make
  // the header disagree with the body.
  if (size == uint32_t(-1))
    size = uint32_t(body.size());
  std::string s(tag, 4);
  for (int i = 0; i < 4; ++i)
    s += char(size >> (8 * i) & 0xFF);
  return s + body;
}

// The checks return null for success, which is turned into "ok" so that one string comparison
// covers both outcomes.
std::string verdict(const char* message) { return message ? message : "ok"; }

// A text carries a length beside its characters, so the copy goes by the length and doesn't look
// for a NUL.
std::string text_of(const text& t) {
  std::string s;
  for (segsize_t i = 0; i < t.length; ++i)
    s += t.chars[i];
  return s;
}

TEST(menu_config, a_chunk_header_opens_or_says_why_not) {
  const std::string body = std::string("x\0", 2);
  // Some bad headers break two rules and so pin the order of the checks: 0x8000 is above the limit
  // and also past the end of the two-byte body, yet the limit is reported. Size 3 is one byte more
  // than the body has.
  struct {
    std::string m_file;
    uint32_t m_magic;
    const char* m_verdict;
  } cases[] = {
      {chunk("CFmn", body), c_menu_magic, "ok"},
      {chunk("CFsm", body), c_submenu_magic, "ok"},
      {chunk("CFsm", body), c_menu_magic, "the chunk tag is not \"CFmn\""},
      {chunk("CFmn", body), c_submenu_magic, "the chunk tag is not \"CFsm\""},
      {"CFmn\x02", c_menu_magic,
       "the file is shorter than its 8-byte chunk header"},
      {chunk("CFmn", body, 0x8000), c_menu_magic,
       "the data size is above 0x7FFF"},
      {chunk("CFmn", body, 3), c_menu_magic,
       "the data size runs past the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_verdict);
    unpacker u(c.m_file.data(), segsize_t(c.m_file.size()));
    EXPECT_EQ(verdict(try_open(&u, c.m_magic)), c.m_verdict);
  }
}

TEST(menu_config, a_menu_file_reads_in_place_and_stops_inside_its_body) {
  // Twelve 0x01 bytes make six 16-bit numbers of 0x0101. The explicit length 21 keeps the embedded
  // NULs: "Name" takes 5 bytes and the path 16.
  const std::string record =
      std::string(12, '\x01') + std::string("Name\0sec/submenu.cfg\0", 21);
  // The head is the name with its NUL, then a little-endian 16-bit count of 1; the length 7 keeps
  // the final zero byte.
  const std::string body = std::string("menu\0\x01\x00", 7) + record;
  // The chunk is followed by bytes that a record must not reach into.
  const std::string file = chunk("CFmn", body) + std::string(40, 'z');
  unpacker u(file.data(), segsize_t(file.size()));
  ASSERT_EQ(try_open(&u, c_menu_magic), nullptr);
  text name;
  segsize_t count = 0;
  ASSERT_EQ(try_read_menu_head(&u, &name, &count), nullptr);
  EXPECT_EQ(text_of(name), "menu");
  EXPECT_EQ(count, 1);
  menu_record r;
  ASSERT_EQ(try_read_menu_record(&u, &r), nullptr);
  // Index 5 is the last of the six numbers, so a right value here and a right name after it show
  // that exactly 12 bytes were consumed.
  EXPECT_EQ(r.numbers.value[5], 0x0101);
  EXPECT_EQ(text_of(r.name), "Name");
  EXPECT_EQ(text_of(r.path), "sec/submenu.cfg");
  // The single record used up the body. The 40 bytes behind it would be enough for six more
  // numbers, so the refusal shows that the chunk size is the limit, not the file size.
  EXPECT_EQ(verdict(try_read_menu_record(&u, &r)),
            "the six numbers of a record do not fit in the body");

  // Each field cut short names itself.
  struct {
    // 11 is one byte short of the numbers, 14 leaves "Na" of the name, and 20 keeps the whole name
    // (12 + 5 = 17) plus "sec" of the path.
    size_t m_cut; // bytes of the record kept
    const char* m_verdict;
  } cuts[] = {
      {11, "the six numbers of a record do not fit in the body"},
      {14, "the field 'name' of a record has no NUL inside the body"},
      {20, "the field 'path' of a record has no NUL inside the body"},
  };
  for (const auto& c : cuts) {
    // The header gives the shortened size while "zz" lies behind it: with 11 bytes kept, the file
    // still holds the 12 that the numbers need, but the body doesn't.
    const std::string cut = chunk("CFmn", record.substr(0, c.m_cut)) + "zz";
    unpacker v(cut.data(), segsize_t(cut.size()));
    ASSERT_EQ(try_open(&v, c_menu_magic), nullptr);
    EXPECT_EQ(verdict(try_read_menu_record(&v, &r)), c.m_verdict);
  }
  // Six bytes hold the name, its NUL and just the low byte of the two-byte count.
  const std::string no_count = chunk("CFmn", std::string("menu\0\x01", 6));
  unpacker w(no_count.data(), segsize_t(no_count.size()));
  ASSERT_EQ(try_open(&w, c_menu_magic), nullptr);
  EXPECT_EQ(verdict(try_read_menu_head(&w, &name, &count)),
            "the field 'submenu count' does not fit in the body");
}

TEST(menu_config, a_submenu_file_names_the_field_that_is_cut_short) {
  // Every string is one letter and a NUL, so cutting at an odd length drops the NUL of exactly one
  // field: length 3 leaves "T", its NUL and a bare "H".
  const std::string strings = std::string("T\0H\0F\0U\0S\0", 10);
  // 18 bytes in which only the last is set. It is the high byte of the little-endian article
  // count, which therefore reads as 0x0200.
  const std::string placement = std::string(17, '\0') + '\x02';
  const std::string article = std::string("a\0b\0c\0d\0", 8);
  struct {
    std::string m_body;
    const char* m_fields;
    // Null where the fields themselves are refused, as there is no article position to read from
    // then.
    const char* m_article;
  } cases[] = {
      {strings + placement + article, "ok", "ok"},
      {strings.substr(0, 1), "the field 'title' has no NUL inside the body",
       nullptr},
      {strings.substr(0, 3),
       "the field 'menu_header' has no NUL inside the body", nullptr},
      {strings.substr(0, 5),
       "the field 'menu_footer' has no NUL inside the body", nullptr},
      {strings.substr(0, 7),
       "the field 'option_unselected_background' has no NUL inside the body",
       nullptr},
      {strings.substr(0, 9),
       "the field 'option_selected_background' has no NUL inside the body",
       nullptr},
      {strings + placement.substr(0, 17),
       "the offsets, attributes and article count (18 bytes) do not fit in "
       "the body",
       nullptr},
      {strings + placement + article.substr(0, 1), "ok",
       "the field 'title' of an article has no NUL inside the body"},
      {strings + placement + article.substr(0, 3), "ok",
       "the field 'byline' of an article has no NUL inside the body"},
      {strings + placement + article.substr(0, 5), "ok",
       "the field 'filename' of an article has no NUL inside the body"},
      {strings + placement + article.substr(0, 7), "ok",
       "the field 'resource' of an article has no NUL inside the body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_fields);
    const std::string file = chunk("CFsm", c.m_body) + "zz";
    unpacker u(file.data(), segsize_t(file.size()));
    ASSERT_EQ(try_open(&u, c_submenu_magic), nullptr);
    submenu_fields f;
    EXPECT_EQ(verdict(try_read_submenu_fields(&u, &f)), c.m_fields);
    // The article is read with the same unpacker and starts where the fields ended, so it makes
    // sense only after they were read in full.
    if (!c.m_article)
      continue;
    EXPECT_EQ(f.placement.option_count, 0x0200);
    EXPECT_EQ(text_of(f.option_selected_background), "S");
    article_fields a;
    EXPECT_EQ(verdict(try_read_article(&u, &a)), c.m_article);
  }
}

TEST(menu_config, the_rules_on_counts_and_heights) {
  // Limits are tried on both sides. A header of 15 with bands of 5 gives 15 + 10 = 25, just the
  // screen height, and 16 is too much. A band of 7 passes both sums with 14 but exceeds 25 / 4.
  // For scrolling the sum must stay below the screen: 10 + 5 + 9 = 24 passes and 25 does not. The
  // lists come to 1 + 4 x 2047 + 1 = 8190 rows, accepted, and 6 x 1366 = 8196, refused.
  struct {
    const char* m_verdict;
    const char* m_expected;
  } cases[] = {
      {check_option_count(0), "a section needs at least one article"},
      {check_option_count(1), "ok"},
      {check_option_limit(2047), "ok"},
      {check_option_limit(2048), "a section holds at most 2047 articles"},
      {check_section_limit(454), "ok"},
      {check_section_limit(455), "\"menu.cfg\" lists more than 454 sections"},
      // header + 2h, footer + 2h within the screen, h at most a quarter.
      {check_heights(15, 15, 5, 25), "ok"},
      {check_heights(16, 0, 5, 25),
       "header height + 2 x band height is above the screen height"},
      {check_heights(0, 16, 5, 25),
       "footer height + 2 x band height is above the screen height"},
      {check_heights(0, 0, 7, 25),
       "the band is taller than a quarter of the screen"},
      {check_scroll_room(10, 9, 5, 25), "ok"},
      {check_scroll_room(10, 10, 5, 25),
       "header + band + footer heights reach the screen height: choosing a "
       "middle article would stop the reader"},
      {check_list_height(1, 1, 4, 2047), "ok"},
      {check_list_height(0, 0, 6, 1366),
       "the list (header, bands and footer) is taller than 8191 rows"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verdict(c.m_verdict), c.m_expected);
  // The margin is symmetric and includes 8191 itself.
  EXPECT_TRUE(within_margin(8191) && within_margin(-8191));
  EXPECT_FALSE(within_margin(8192) || within_margin(-8192));
}

} // namespace
