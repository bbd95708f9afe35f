// The menu configuration files: "menu.cfg", which lists the sections in
// order, and one submenu file per section with its pictures, text
// positions, colours and articles. Each file is one IFF-style chunk (a tag,
// a 32-bit data size of at most 0x7FFF, the body) of packed little-endian
// fields; a string is a run of non-zero bytes ended by a NUL inside the body.
//
// The reader's submenu screen and the configuration compiler both read the
// files through these functions, so the layout, the limits and the checks
// exist once.
#pragma once

#include <cstdint>

#include "base.h"
#include "iff.h"
#include "termviz.h"
#include "unpacker.h"

namespace menu_config {

const uint32_t c_menu_magic = iff::make_magic("CFmn");
const uint32_t c_submenu_magic = iff::make_magic("CFsm");
// The resource that lists the sections, at the top of the archive.
inline constexpr char c_menu_config_name[] = "menu.cfg";

// The submenu screen's ceilings: the most sections it holds and the most
// articles in one section (its vectors cannot grow past them).
const segsize_t c_sections_max = 454;
const segsize_t c_articles_max = 2047;
// Above this many articles the reader warns before it stops.
const segsize_t c_articles_warning = 5000;
// The band of one article is at most a quarter of the screen.
const coord_t c_band_height_divisor = 4;

// A string read in place: its characters (NUL-terminated in the file) and
// their number.
struct text {
  const volatile char* chars;
  segsize_t length;
};

// The six numbers at the start of a "menu.cfg" record, which the reader
// skips; kept so that a file is rewritten as it was.
struct __attribute__((packed)) menu_record_numbers {
  int16_t value[6];
};
static_assert(sizeof(menu_record_numbers) == 12, "read in place");

// One record of "menu.cfg".
struct menu_record {
  menu_record_numbers numbers; // skipped by the reader
  text name;                   // skipped by the reader
  text path;                   // the archive name of the section's file
};

// Fields 6 to 13 of a submenu body, read in place.
struct __attribute__((packed)) submenu_placement {
  int16_t option_selected_offset_x, option_selected_offset_y;
  int16_t option_title_offset_x, option_title_offset_y;
  int16_t option_byline_offset_x, option_byline_offset_y;
  uint8_t option_unselected_title_attribute;
  uint8_t option_selected_title_attribute;
  uint8_t option_unselected_byline_attribute;
  uint8_t option_selected_byline_attribute;
  uint16_t option_count;
};
static_assert(sizeof(submenu_placement) == 18, "read in place");

// Fields 1 to 13 of a submenu body: everything before the articles.
struct submenu_fields {
  text title;
  text menu_header;
  text menu_footer;
  text option_unselected_background;
  text option_selected_background;
  submenu_placement placement;
};

// One article: four strings in this order.
struct article_fields {
  text title;
  text byline;
  text filename;
  text resource;
};

// Every reading function returns null on success or, on failure, a
// sentence that names the field, for people (the reader only needs to know
// that it failed). A failed read leaves the unpacker anywhere.

// Reads the chunk header with the expected tag and narrows u to the body.
const char* try_open(unpacker* u, uint32_t magic);

// "menu.cfg": the skipped string and the record count, then each record.
const char* try_read_menu_head(unpacker* u, text* out_name,
                               segsize_t* out_count);
const char* try_read_menu_record(unpacker* u, menu_record* out);

// A submenu file: fields 1 to 13 (the count may be 0 here; see
// check_option_count), then each article.
const char* try_read_submenu_fields(unpacker* u, submenu_fields* out);
const char* try_read_article(unpacker* u, article_fields* out);

// The reader's rules on what it read, each null when it holds.
// An article count of 0 is refused.
const char* check_option_count(segsize_t count);
// With h the band picture's height and screen_height H: header + 2h <= H,
// footer + 2h <= H, h <= H / 4. (Valid pictures are at least a row tall.)
const char* check_heights(coord_t header_height, coord_t footer_height,
                          coord_t band_height, coord_t screen_height);

// Rules the reader does not check while loading but stops on, or draws
// wrongly, later; the compiler and the archive check refuse them.
// More than c_articles_max articles, or c_sections_max sections, stop the
// reader on its vector's size check.
const char* check_option_limit(segsize_t count);
const char* check_section_limit(segsize_t count);
// Header + band + footer below the screen's height, which choosing a middle
// article needs ("window_lower < window_upper").
const char* check_scroll_room(coord_t header_height, coord_t footer_height,
                              coord_t band_height, coord_t screen_height);
// The list's height (header + count bands + footer) within the margin.
const char* check_list_height(coord_t header_height, coord_t footer_height,
                              coord_t band_height, segsize_t count);

// The names the reader builds in. The issue is the archive of this name: the
// reader opens it from the working folder (a host may hand it the file under
// this name instead), and the tools write and serve it so.
inline constexpr char c_issue_archive_name[] = "tessel.tya";
// The main menu's seven sections look their
// submenu up by these paths, in menu order; "menu.cfg" must list each.
inline constexpr const char* c_section_paths[7] = {
    "0about/submenu.cfg",   "1thought/submenu.cfg", "2meat/submenu.cfg",
    "3vegetar/submenu.cfg", "4lunatic/submenu.cfg", "5drinks/submenu.cfg",
    "6gallery/submenu.cfg"};
// The pictures the intro, outro, main menu and quit prompt fetch.
inline constexpr char c_intro_logo[] = "assets/intro.tbm";
inline constexpr char c_cover[] = "6gallery/viewer/KORVA-TESSEL.tbm";
inline constexpr char c_outro_logo[] = "assets/postlogo.tbm";
inline constexpr char c_goodbye[] =
    "6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm";
inline constexpr char c_menu_background[] = "assets/menu-bg.tbm";
inline constexpr const char* c_menu_overlays[7] = {
    "assets/menu-se0.tbm", "assets/menu-se1.tbm", "assets/menu-se2.tbm",
    "assets/menu-se3.tbm", "assets/menu-se4.tbm", "assets/menu-se5.tbm",
    "assets/menu-se6.tbm"};
inline constexpr char c_quit_question[] = "assets/quit.tbm";
// The cover and the goodbye picture rise at 120 ms a row, and a tween's
// duration stays below 16383 ms: at most 136 rows.
const coord_t c_rising_picture_rows_max = 136;

// What a fixed picture's size must be for the screen that shows it.
enum size_rule {
  size_rule_centred,   // centred over the screen: up to 80 x 25 shows whole
  size_rule_rising,    // rising: at most c_rising_picture_rows_max rows
  size_rule_menu_card, // 80 columns, every section's band within it
  size_rule_overlay,   // drawn over the card at its section's band
};

// A picture the reader fetches by name, so that every issue has it: for the
// archive check, for messages about a missing one, and for a new issue.
struct fixed_picture {
  const char* name;
  const char* role; // what it is, for messages
  size_rule size;
};
inline constexpr fixed_picture c_fixed_pictures[13] = {
    {c_intro_logo, "the title logo", size_rule_centred},
    {c_cover, "the cover picture", size_rule_rising},
    {c_outro_logo, "the closing logo", size_rule_centred},
    {c_goodbye, "the goodbye picture", size_rule_rising},
    {c_menu_background, "the menu background", size_rule_menu_card},
    {c_quit_question, "the quit question", size_rule_centred},
    {c_menu_overlays[0], "the menu overlay of section 0", size_rule_overlay},
    {c_menu_overlays[1], "the menu overlay of section 1", size_rule_overlay},
    {c_menu_overlays[2], "the menu overlay of section 2", size_rule_overlay},
    {c_menu_overlays[3], "the menu overlay of section 3", size_rule_overlay},
    {c_menu_overlays[4], "the menu overlay of section 4", size_rule_overlay},
    {c_menu_overlays[5], "the menu overlay of section 5", size_rule_overlay},
    {c_menu_overlays[6], "the menu overlay of section 6", size_rule_overlay},
};

// The 16-bit margin every coordinate keeps (-8191 ... 8191).
inline bool within_margin(int32_t v) {
  return v >= -(TESSEL_INT16_MAX / 4) && v <= TESSEL_INT16_MAX / 4;
}

} // namespace menu_config
