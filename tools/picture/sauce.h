// SAUCE, the 128-byte metadata record that text-art files carry at their
// end, optionally preceded by a comment block ("COMNT" and 64-byte lines)
// and by the 0x1A end-of-file mark that ends the content for DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool_picture {

const size_t c_sauce_size = 128; // "SAUCE" 5 + "00" 2 + fields 121
const size_t c_sauce_comment_line = 64;
const size_t c_sauce_comment_id = 5; // "COMNT"

enum sauce_data_type : uint8_t {
  sauce_none = 0,
  sauce_character = 1,   // file type 0 ASCII, 1 ANSi, 2 ANSiMation, ...
  sauce_binary_text = 5, // file type is half the width
  sauce_xbin = 6,
};

struct sauce_record {
  bool m_present = false;
  // Texts as stored (code page 437), trailing spaces and NULs removed.
  std::string m_title, m_author, m_group, m_date;
  uint32_t m_file_size = 0;
  uint8_t m_data_type = 0;
  uint8_t m_file_type = 0;
  uint16_t m_tinfo[4] = {0, 0, 0, 0};
  uint8_t m_comment_lines = 0;
  uint8_t m_tflags = 0;
  std::string m_tinfos;
  std::vector<std::string> m_comments;

  // TFlags bit 0: bit 7 of an attribute is a bright background, not blink.
  bool ice_colors() const { return (m_tflags & 1) != 0; }
};

// Where the content of a file ends and what its SAUCE record says.
struct sauce_split {
  sauce_record m_sauce;
  size_t m_content_size = 0; // bytes before the comments, record and 0x1A
};

// Never fails: a file without a well-formed record is all content.
sauce_split split_sauce(const uint8_t* data, size_t size);

} // namespace tool_picture
