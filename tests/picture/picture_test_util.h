// Small helpers shared by the tests of the tools that make pictures.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

#include "common/tool_file_io.h"
#include "common/tool_text.h"
#include "picture/import.h"
#include "picture/picture.h"
#include "support/cell_dump.h"
#include "support/testdata.h"

namespace picture_test {

inline std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string art_path(const std::string& relative) {
  return tessel_test::shared_dir() + "/testdata/art/" + relative;
}

// Every picture of the shared art folder.
const char* const c_all_art[] = {"xbin/bs-alove.xb",
                                 "xbin/icy-welcome.xb",
                                 "xbin/icy-gj-icyviewxb.xb",
                                 "xbin/itm-test1.xb",
                                 "ansi/bs-alove.ans",
                                 "ansi/bs-ansilove.ans",
                                 "ansi/n-silove.ans",
                                 "ansi/cl-al05.ans",
                                 "ansi/cl-al02.ans",
                                 "bin/bs-alove.bin",
                                 "bin/itm-test1.bin",
                                 "ansi-unit/itm-move.ans",
                                 "ansi-unit/itm-saverestore.ans",
                                 "ansi-unit/itm-tab.ans",
                                 "ansi-unit/itm-clearscreen-2.ans",
                                 "ansi-unit/itm-blink.ans",
                                 "ansi-unit/itm-ascii-81cols.txt"};

// The message of the tool_error that f() throws, or "(accepted)".
template <typename TFunc> std::string error_of(TFunc f) {
  try {
    f();
  } catch (const tool_cli::tool_error& e) {
    return e.what();
  }
  return "(accepted)";
}

// One of them, imported as the tool would.
inline tool_picture::picture load_art(const std::string& relative,
                                      int width = 0) {
  tool_picture::import_options options;
  options.m_width = width;
  std::string path = art_path(relative);
  return tool_picture::import_picture(path, tool_io::read_file(path), options);
}

// A picture from rows of characters, all with one attribute.
inline tool_picture::picture picture_of(const std::vector<std::string>& rows,
                                        uint8_t attr = 0x07) {
  tool_picture::picture p(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < p.m_height; ++y)
    for (int x = 0; x < p.m_width; ++x)
      p.at(x, y) = tool_picture::cell_t((unsigned char)rows[y][x] | attr << 8);
  return p;
}

// The characters of one row, for readable expectations.
inline std::string row_text(const tool_picture::picture& p, int y) {
  std::string s;
  for (int x = 0; x < p.m_width; ++x)
    s += char(p.at(x, y) & 0xFF);
  return s;
}

// Dumps of a picture's cells, so that expected pictures read by eye.
// The characters, one line per row, as UTF-8 with trailing blanks left out.
inline std::string text_dump(const tool_picture::picture& p) {
  return tessel_test::dump_cells(
      0, 0, p.m_width, p.m_height,
      [&](int x, int y) {
        std::string s;
        tool_picture::cell_t c = p.at(x, y);
        tool_text::append_utf8(
            c == tool_picture::c_clear
                ? '~'
                : tool_text::cp437_to_unicode(uint8_t(c & 0xFF)),
            &s);
        return s;
      },
      "", true);
}

// The attributes, one letter per cell from the legend ('?' for others).
inline std::string attr_dump(const tool_picture::picture& p,
                             const std::map<char, uint8_t>& legend) {
  return tessel_test::dump_cells(0, 0, p.m_width, p.m_height,
                                 [&](int x, int y) {
                                   char k = '?';
                                   for (const auto& [letter, attr] : legend)
                                     if (p.at(x, y) >> 8 == attr)
                                       k = letter;
                                   return std::string(1, k);
                                 });
}

// A SAUCE record with the given type, width (TInfo1), comment count and
// recorded size; the texts are "A title.", "Artist", "Group", "20261218".
inline std::string sauce(uint8_t data_type, uint8_t file_type, uint16_t tinfo1,
                         uint8_t comments, uint32_t file_size) {
  std::string r(128, ' ');
  r.replace(0, 7, "SAUCE00");
  r.replace(7, 8, "A title.");
  r.replace(42, 6, "Artist");
  r.replace(62, 5, "Group");
  r.replace(82, 8, "20261218");
  for (int i = 0; i < 4; ++i)
    r[90 + i] = char(file_size >> (8 * i));
  r[94] = char(data_type);
  r[95] = char(file_type);
  r[96] = char(tinfo1 & 0xFF);
  r[97] = char(tinfo1 >> 8);
  for (int i = 98; i < 104; ++i)
    r[i] = 0;
  r[104] = char(comments);
  r[105] = 0;
  return r;
}

// A fresh folder for the files a test writes, removed with the object.
class scratch_dir {
public:
  scratch_dir() {
    char tmpl[] = "/tmp/tbm_test_XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~scratch_dir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string file(const std::string& name) const {
    return m_path + "/" + name;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    DIR* d = opendir(m_path.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        out.push_back(e->d_name);
    closedir(d);
    return out;
  }

private:
  std::string m_path;
};

} // namespace picture_test
