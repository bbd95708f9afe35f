#include "sauce.h"

#include <cstring>

namespace tool_picture {

namespace {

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

} // namespace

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

  size_t end = size - c_sauce_size;
  size_t block = c_sauce_comment_id + c_sauce_comment_line * s.m_comment_lines;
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
  if (recorded > 0 && (recorded == end || recorded + 1 == end))
    end = recorded;
  else if (end > 0 && data[end - 1] == 0x1A)
    --end;
  out.m_content_size = end;
  return out;
}

} // namespace tool_picture
