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
const size_t c_sauce_comment_lines_max = 255;
// The text fields' widths, in bytes of code page 437.
const size_t c_sauce_title_size = 35;
const size_t c_sauce_author_size = 20;
const size_t c_sauce_group_size = 20;
const size_t c_sauce_date_size = 8; // CCYYMMDD
const size_t c_sauce_tinfos_size = 22;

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
  // TFlags bits 1-2: 0 no preference, 1 8-pixel, 2 9-pixel letter spacing.
  unsigned letter_spacing() const { return (m_tflags >> 1) & 3u; }
  // TFlags bits 3-4: 0 no preference, 1 stretched to the screen's 4:3
  // (legacy aspect), 2 square pixels.
  unsigned aspect_ratio() const { return (m_tflags >> 3) & 3u; }
  // Who made it: title, author or group given.
  bool has_credits() const {
    return !m_title.empty() || !m_author.empty() || !m_group.empty();
  }
  bool operator==(const sauce_record& o) const;
};

// Where the content of a file ends and what its SAUCE record says.
struct sauce_split {
  sauce_record m_sauce;
  size_t m_content_size = 0; // bytes before the comments, record and 0x1A
};

// Never fails: a file without a well-formed record is all content.
sauce_split split_sauce(const uint8_t* data, size_t size);

// The record written after content: the end-of-file mark, the comment
// block when there are comments, then the 128 bytes, texts padded with
// spaces and m_comment_lines taken from m_comments. Throws tool_error for
// a text longer than its field or more than 255 comment lines.
void append_sauce(const sauce_record& s, std::vector<uint8_t>* content);

// The record of one file carried over to a file of another kind: its
// texts, flags, font name and comments kept, the kind and the size
// (cells, and bytes of content) those of the new file.
sauce_record retarget_sauce(sauce_record s, uint8_t data_type,
                            uint8_t file_type, int width, int height,
                            size_t content_size);

// "TITLE by AUTHOR / GROUP", leaving out what is empty; "" for a record
// without credits. In code page 437, as the record holds it.
std::string credit_line(const sauce_record& s);

} // namespace tool_picture
