/*
 * Reads and writes the SAUCE metadata record at the end of a picture file. split_sauce works back
 * from the last byte to find the record, its comment block and the end of the content;
 * append_sauce writes the same layout after the content. Between them, retarget_sauce adapts a
 * record to a new format and credit_line condenses it for display.
 */
#include "picture/sauce.h"

#include <algorithm>
#include <cstring>

#include "common/tool_error.h"

namespace tool_picture {

namespace {

// Strips trailing spaces and NULs, so either padding is accepted; a field of nothing else becomes
// empty. The set is built with an explicit length because a plain literal would stop at its NUL.
std::string text_field(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  size_t end = s.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

// Overlong text throws instead of being cut, which also keeps the padding length below from
// wrapping around.
void put_text(const std::string& text, size_t field, const char* what,
              std::vector<uint8_t>* out) {
  if (text.size() > field)
    throw tool_cli::tool_error(std::string("the SAUCE ") + what + " '" + text +
                               "' is longer than its " + std::to_string(field) +
                               " bytes");
  out->insert(out->end(), text.begin(), text.end());
  out->insert(out->end(), field - text.size(), ' ');
}

// Least significant byte first, matching le16 and le32.
void put_le(uint32_t v, int bytes, std::vector<uint8_t>* out) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(uint8_t(v >> (8 * i)));
}

} // namespace

bool sauce_record::operator==(const sauce_record& o) const {
  return m_present == o.m_present && m_title == o.m_title &&
         m_author == o.m_author && m_group == o.m_group && m_date == o.m_date &&
         m_file_size == o.m_file_size && m_data_type == o.m_data_type &&
         m_file_type == o.m_file_type &&
         memcmp(m_tinfo, o.m_tinfo, sizeof m_tinfo) == 0 &&
         m_comment_lines == o.m_comment_lines && m_tflags == o.m_tflags &&
         m_tinfos == o.m_tinfos && m_comments == o.m_comments;
}

// Everything is assembled in tail first, so a text that does not fit throws with out unchanged.
void append_sauce(const sauce_record& s, std::vector<uint8_t>* out) {
  if (s.m_comments.size() > c_sauce_comment_lines_max)
    throw tool_cli::tool_error("a SAUCE record holds at most " +
                               std::to_string(c_sauce_comment_lines_max) +
                               " comment lines, not " +
                               std::to_string(s.m_comments.size()));
  std::vector<uint8_t> tail = {0x1A};
  // The block goes directly before the record, where split_sauce looks for it; without comments it
  // is left out entirely.
  if (!s.m_comments.empty()) {
    tail.insert(tail.end(), {'C', 'O', 'M', 'N', 'T'});
    for (const std::string& line : s.m_comments)
      put_text(line, c_sauce_comment_line, "comment", &tail);
  }
  tail.insert(tail.end(), {'S', 'A', 'U', 'C', 'E', '0', '0'});
  put_text(s.m_title, c_sauce_title_size, "title", &tail);
  put_text(s.m_author, c_sauce_author_size, "author", &tail);
  put_text(s.m_group, c_sauce_group_size, "group", &tail);
  put_text(s.m_date, c_sauce_date_size, "date", &tail);
  put_le(s.m_file_size, 4, &tail);
  tail.push_back(s.m_data_type);
  tail.push_back(s.m_file_type);
  for (uint16_t v : s.m_tinfo)
    put_le(v, 2, &tail);
  // Counted from m_comments, not m_comment_lines, so that the number written matches the block
  // above even where the two fields disagree.
  tail.push_back(uint8_t(s.m_comments.size()));
  tail.push_back(s.m_tflags);
  // TInfoS is a NUL-padded C string, unlike the other texts.
  std::vector<uint8_t> font;
  // Padded in a separate buffer so that only the spaces after the name become NULs; spaces within
  // the name survive.
  put_text(s.m_tinfos, c_sauce_tinfos_size, "font name", &font);
  std::replace(font.begin() + long(s.m_tinfos.size()), font.end(), uint8_t(' '),
               uint8_t(0));
  tail.insert(tail.end(), font.begin(), font.end());
  out->insert(out->end(), tail.begin(), tail.end());
}

// Takes the record by value and returns the changed copy. Texts, comments, flags and font name
// carry over, while the type, dimensions and sizes are replaced.
sauce_record retarget_sauce(sauce_record s, uint8_t data_type,
                            uint8_t file_type, int width, int height,
                            size_t content_size) {
  s.m_present = true;
  s.m_data_type = data_type;
  s.m_file_type = file_type;
  s.m_tinfo[0] = uint16_t(width);
  s.m_tinfo[1] = uint16_t(height);
  s.m_tinfo[2] = s.m_tinfo[3] = 0;
  s.m_file_size = uint32_t(content_size);
  s.m_comment_lines = uint8_t(s.m_comments.size());
  return s;
}

// Separators depend on what is already there: title T, author A and group G give "T by A / G",
// author alone "by A", group alone "G".
std::string credit_line(const sauce_record& s) {
  std::string line = s.m_title;
  if (!s.m_author.empty())
    line += (line.empty() ? "by " : " by ") + s.m_author;
  if (!s.m_group.empty())
    line += (line.empty() ? "" : " / ") + s.m_group;
  return line;
}

// Without a record, the whole input counts as content and m_present is left as the record's
// default.
sauce_split split_sauce(const uint8_t* data, size_t size) {
  sauce_split out;
  out.m_content_size = size;
  if (size < c_sauce_size)
    return out;
  const uint8_t* r = data + size - c_sauce_size;
  if (memcmp(r, "SAUCE00", 7) != 0)
    return out;

  sauce_record& s = out.m_sauce;
  s.m_present = true;
  s.m_title = text_field(r + 7, 35);
  s.m_author = text_field(r + 42, 20);
  s.m_group = text_field(r + 62, 20);
  s.m_date = text_field(r + 82, 8);
  s.m_file_size = le32(r + 90);
  s.m_data_type = r[94];
  s.m_file_type = r[95];
  for (int i = 0; i < 4; ++i)
    s.m_tinfo[i] = le16(r + 96 + 2 * i);
  s.m_comment_lines = r[104];
  s.m_tflags = r[105];
  s.m_tinfos = text_field(r + 106, 22);

  // From here on, end is where the content might stop; it moves back over the comment block, then
  // over the end-of-file mark.
  size_t end = size - c_sauce_size;
  size_t block = c_sauce_comment_id + c_sauce_comment_line * s.m_comment_lines;
  // The size test comes first so that the subtraction cannot reach before the data. If the block
  // is not found, m_comments stays empty although m_comment_lines keeps the recorded number.
  if (s.m_comment_lines > 0 && block <= end &&
      memcmp(data + end - block, "COMNT", 5) == 0) {
    for (size_t i = 0; i < s.m_comment_lines; ++i)
      s.m_comments.push_back(text_field(
          data + end - block + c_sauce_comment_id + i * c_sauce_comment_line,
          c_sauce_comment_line));
    end -= block;
  }
  // The recorded size is often wrong; trust it only when it accounts for
  // everything up to the record but the end-of-file mark.
  size_t recorded = s.m_file_size;
  // With 1000 content bytes, a mark and no comments, end is 1001 and a recorded 1000 matches
  // through the + 1. If the recorded size equals end exactly, a last byte of 0x1A stays part of
  // the content; with any other size, one such byte is dropped.
  if (recorded > 0 && (recorded == end || recorded + 1 == end))
    end = recorded;
  else if (end > 0 && data[end - 1] == 0x1A)
    --end;
  out.m_content_size = end;
  return out;
}

} // namespace tool_picture
