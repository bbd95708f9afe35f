/*
 * Converts both kinds of configuration file between their binary chunk and the source model.
 * Decoding picks the kind by the tag, reads the fields in file order through menu_config, and
 * keeps what follows the last record and what follows the chunk as two tails. Encoding writes the
 * fields in the same order and puts both tails back, so bytes the model has no field for survive a
 * round trip. A change to the field order on one side needs the same change on the other.
 */
#include "tycfg/cfg_codec.h"

#include <cstring>

namespace tycfg_tool {

namespace {

// Writes the low byte first: 0x1234 becomes 34 12.
void put_u16(bytes_t* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}

void put_string(bytes_t* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

// The header is the magic and the body's size, four bytes each, low byte first, so a 300-byte body
// gives 2C 01 00 00. The tail lies outside the chunk and is not counted in the size.
bytes_t chunk(uint32_t magic, const bytes_t& body, const bytes_t& tail) {
  bytes_t out;
  for (int i = 0; i < 4; i++)
    out.push_back((uint8_t)(magic >> (8 * i)));
  const uint32_t size = (uint32_t)body.size();
  for (int i = 0; i < 4; i++)
    out.push_back((uint8_t)(size >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Copies the characters, which matters because the buffer they lie in is local to try_decode.
std::string text_of(const menu_config::text& t) {
  return std::string(const_cast<const char*>(t.chars), t.length);
}

// The bytes from the cursor to the end of the unpacker's range.
bytes_t rest_of(const unpacker& u) {
  const uint8_t* p =
      static_cast<const uint8_t*>(const_cast<const void*>(u.peek_untyped()));
  return bytes_t(p, p + u.remain());
}

} // namespace

// Each failure puts an error in the report before returning false, and *out may then be partly
// filled. Sections and articles are appended, so callers pass a fresh source.
bool try_decode(const bytes_t& bytes, source* out, report* r) {
  if (bytes.size() > SEGSIZE_MAX) {
    r->error(pos{}, "", "larger than 65535 bytes, so not a resource");
    return false;
  }
  // An odd address, as in an archive, so nothing relies on alignment.
  bytes_t storage(bytes.size() + 1);
  if (!bytes.empty())
    memcpy(storage.data() + 1, bytes.data(), bytes.size());
  unpacker file(storage.data() + 1, (segsize_t)bytes.size());
  const bool is_menu =
      bytes.size() >= 4 && memcmp(bytes.data(), "CFmn", 4) == 0;
  unpacker u = file;
  const char* why = menu_config::try_open(
      &u, is_menu ? menu_config::c_menu_magic : menu_config::c_submenu_magic);
  if (why) {
    // Whatever is not tagged as a menu is opened as a section, so for an unknown tag the reason
    // from try_open is replaced by one that names both accepted tags.
    if (!is_menu && bytes.size() >= 4 && memcmp(bytes.data(), "CFsm", 4) != 0)
      why = "the chunk tag is neither \"CFmn\" (menu.cfg) nor \"CFsm\" (a "
            "section)";
    r->error(pos{}, "", why);
    return false;
  }
  // Once opened, u spans only the chunk's body, and the 8 header bytes are added to find the
  // chunk's end. With a 100-byte body the file tail starts at byte 108.
  const uint32_t body_end = 8 + u.size();
  bytes_t file_tail(bytes.begin() + body_end, bytes.end());
  if (is_menu) {
    out->kind = kind_menu;
    menu_source& m = out->menu;
    menu_config::text name;
    segsize_t count = 0;
    if ((why = menu_config::try_read_menu_head(&u, &name, &count))) {
      r->error(pos{}, "", why);
      return false;
    }
    m.name = text_of(name);
    for (segsize_t i = 0; i < count; i++) {
      // The record's numbers lie wherever the texts before them end, possibly at an odd address,
      // which is why they are read with unaligned_load.
      menu_config::menu_record rec;
      if ((why = menu_config::try_read_menu_record(&u, &rec))) {
        r->error(pos{}, "sections[" + std::to_string(i) + "]", why);
        return false;
      }
      menu_source::record out_rec;
      for (int k = 0; k < 6; k++)
        out_rec.numbers[k] = unaligned_load<int16_t>(&rec.numbers.value[k]);
      out_rec.name = text_of(rec.name);
      out_rec.path = text_of(rec.path);
      m.sections.push_back(out_rec);
    }
    m.body_tail = rest_of(u);
    m.file_tail = file_tail;
    return true;
  }
  out->kind = kind_section;
  section_source& s = out->section;
  menu_config::submenu_fields f;
  if ((why = menu_config::try_read_submenu_fields(&u, &f))) {
    r->error(pos{}, "", why);
    return false;
  }
  s.title = text_of(f.title);
  s.pictures = {text_of(f.menu_header), text_of(f.menu_footer),
                text_of(f.option_unselected_background),
                text_of(f.option_selected_background)};
  const menu_config::submenu_placement& p = f.placement;
  // Offsets and colours are stored in the order of c_offset_keys and c_color_keys, because lint
  // uses the same index to name the field in its messages.
  s.offsets = {{{p.option_selected_offset_x, p.option_selected_offset_y},
                {p.option_title_offset_x, p.option_title_offset_y},
                {p.option_byline_offset_x, p.option_byline_offset_y}}};
  s.colors = {
      p.option_unselected_title_attribute, p.option_selected_title_attribute,
      p.option_unselected_byline_attribute, p.option_selected_byline_attribute};
  for (segsize_t i = 0; i < p.option_count; i++) {
    menu_config::article_fields a;
    if ((why = menu_config::try_read_article(&u, &a))) {
      r->error(pos{}, "articles[" + std::to_string(i) + "]", why);
      return false;
    }
    s.articles.push_back({text_of(a.title), text_of(a.byline),
                          text_of(a.filename), text_of(a.resource), pos{},
                          pos{}});
  }
  s.body_tail = rest_of(u);
  s.file_tail = file_tail;
  return true;
}

bytes_t encode(const menu_source& m) {
  bytes_t body;
  put_string(&body, m.name);
  // The count is narrowed to 16 bits, so the limit on the number of sections must have been
  // checked by lint beforehand.
  put_u16(&body, (uint16_t)m.sections.size());
  for (const auto& rec : m.sections) {
    for (int16_t v : rec.numbers)
      put_u16(&body, (uint16_t)v);
    put_string(&body, rec.name);
    put_string(&body, rec.path);
  }
  body.insert(body.end(), m.body_tail.begin(), m.body_tail.end());
  return chunk(menu_config::c_menu_magic, body, m.file_tail);
}

bytes_t encode(const section_source& s) {
  bytes_t body;
  put_string(&body, s.title);
  for (const auto& name : s.pictures)
    put_string(&body, name);
  // The cast keeps a negative offset's two's complement bits: -2 is written as FE FF.
  for (const auto& o : s.offsets) {
    put_u16(&body, (uint16_t)o[0]);
    put_u16(&body, (uint16_t)o[1]);
  }
  for (uint8_t c : s.colors)
    body.push_back(c);
  put_u16(&body, (uint16_t)s.articles.size());
  for (const auto& a : s.articles) {
    put_string(&body, a.title);
    put_string(&body, a.byline);
    put_string(&body, a.file);
    put_string(&body, a.picture);
  }
  body.insert(body.end(), s.body_tail.begin(), s.body_tail.end());
  return chunk(menu_config::c_submenu_magic, body, s.file_tail);
}

// Anything other than kind_menu, kind_unknown included, is written as a section; lint makes the
// same choice.
bytes_t encode(const source& s) {
  return s.kind == kind_menu ? encode(s.menu) : encode(s.section);
}

} // namespace tycfg_tool
