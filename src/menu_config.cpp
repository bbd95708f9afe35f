/*
 * Decodes the chunks of the menu files field by field and checks their counts and heights against
 * limits. The readers and checks return nullptr on success, or a fixed message for the first thing
 * that failed. The unpacker carries the read position from call to call, so try_open comes first
 * and the field readers follow in the order the fields lie in the body.
 */
#include "menu_config.h"

namespace aux_menu_config {

bool try_read_text(unpacker* u, menu_config::text* out) {
  return u->try_unpack_string(&out->chars, &out->length);
}

} // namespace aux_menu_config

const char* menu_config::try_open(unpacker* u, uint32_t magic) {
  uint32_t size = 0;
  // Tested before unpack, which hands back a plain reference and so has no result to report a
  // short file with.
  if (!u->fits<iff_header>())
    return "the file is shorter than its 8-byte chunk header";
  const iff_header& h = u->unpack<iff_header>();
  // The message names the tag the caller expected, not the one found.
  if (h.magic_i != magic)
    return magic == c_menu_magic ? "the chunk tag is not \"CFmn\""
                                 : "the chunk tag is not \"CFsm\"";
  size = h.data_size;
  if (size > iff::c_data_size_max)
    return "the data size is above 0x7FFF";
  // The limit above must come first: the size is 32 bits wide and the cast keeps 16, so 0x10005
  // would pass here as 5.
  if (!u->try_subrange((segsize_t)size))
    return "the data size runs past the end of the file";
  return nullptr;
}

const char* menu_config::try_read_menu_head(unpacker* u, text* out_name,
                                            segsize_t* out_count) {
  if (!aux_menu_config::try_read_text(u, out_name))
    return "the field 'name' (the first string) has no NUL inside the body";
  if (!u->try_unpack(out_count))
    return "the field 'submenu count' does not fit in the body";
  return nullptr;
}

const char* menu_config::try_read_menu_record(unpacker* u, menu_record* out) {
  // The numbers are taken as one block, so a record cut off inside them fails as a whole before
  // either string is read.
  if (!u->try_unpack(&out->numbers))
    return "the six numbers of a record do not fit in the body";
  if (!aux_menu_config::try_read_text(u, &out->name))
    return "the field 'name' of a record has no NUL inside the body";
  if (!aux_menu_config::try_read_text(u, &out->path))
    return "the field 'path' of a record has no NUL inside the body";
  return nullptr;
}

const char* menu_config::try_read_submenu_fields(unpacker* u,
                                                 submenu_fields* out) {
  using aux_menu_config::try_read_text;
  if (!try_read_text(u, &out->title))
    return "the field 'title' has no NUL inside the body";
  if (!try_read_text(u, &out->menu_header))
    return "the field 'menu_header' has no NUL inside the body";
  if (!try_read_text(u, &out->menu_footer))
    return "the field 'menu_footer' has no NUL inside the body";
  if (!try_read_text(u, &out->option_unselected_background))
    return "the field 'option_unselected_background' has no NUL inside the "
           "body";
  if (!try_read_text(u, &out->option_selected_background))
    return "the field 'option_selected_background' has no NUL inside the body";
  if (!u->try_unpack(&out->placement))
    return "the offsets, attributes and article count (18 bytes) do not fit "
           "in the body";
  return nullptr;
}

// Stops at the first string that fails; the later fields of out are then left untouched.
const char* menu_config::try_read_article(unpacker* u, article_fields* out) {
  using aux_menu_config::try_read_text;
  if (!try_read_text(u, &out->title))
    return "the field 'title' of an article has no NUL inside the body";
  if (!try_read_text(u, &out->byline))
    return "the field 'byline' of an article has no NUL inside the body";
  if (!try_read_text(u, &out->filename))
    return "the field 'filename' of an article has no NUL inside the body";
  if (!try_read_text(u, &out->resource))
    return "the field 'resource' of an article has no NUL inside the body";
  return nullptr;
}

const char* menu_config::check_option_count(segsize_t count) {
  if (count == 0)
    return "a section needs at least one article";
  return nullptr;
}

const char* menu_config::check_option_limit(segsize_t count) {
  if (count > c_articles_max)
    return "a section holds at most 2047 articles";
  return nullptr;
}

// Exactly c_sections_max passes, and so does 0: unlike an article count, this one has no lower
// bound here.
const char* menu_config::check_section_limit(segsize_t count) {
  if (count > c_sections_max)
    return "\"menu.cfg\" lists more than 454 sections";
  return nullptr;
}

const char* menu_config::check_heights(coord_t header_height,
                                       coord_t footer_height,
                                       coord_t band_height,
                                       coord_t screen_height) {
  const int32_t h = band_height;
  if (header_height + 2 * h > screen_height)
    return "header height + 2 x band height is above the screen height";
  if (footer_height + 2 * h > screen_height)
    return "footer height + 2 x band height is above the screen height";
  // The division rounds down: on 50 rows a band of 12 passes and one of 13 does not.
  if (h > screen_height / c_band_height_divisor)
    return "the band is taller than a quarter of the screen";
  return nullptr;
}

const char* menu_config::check_scroll_room(coord_t header_height,
                                           coord_t footer_height,
                                           coord_t band_height,
                                           coord_t screen_height) {
  // Here reaching the screen height already fails, while check_heights accepts equality. Header
  // 20, band 10 and footer 20 on 50 rows pass there but are refused here.
  if ((int32_t)header_height + band_height + footer_height >= screen_height)
    return "header + band + footer heights reach the screen height: choosing "
           "a middle article would stop the reader";
  return nullptr;
}

const char* menu_config::check_list_height(coord_t header_height,
                                           coord_t footer_height,
                                           coord_t band_height,
                                           segsize_t count) {
  // Summed in 32 bits because the product can outgrow 16: 2047 articles with 20-row bands make
  // 40940 rows. A count within c_articles_max can therefore still be refused for its height.
  const int32_t height = (int32_t)header_height + footer_height +
                         (int32_t)band_height * (int32_t)count;
  if (!within_margin(height))
    return "the list (header, bands and footer) is taller than 8191 rows";
  return nullptr;
}
