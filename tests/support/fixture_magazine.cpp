#include "support/fixture_magazine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "picture.h"
#include "tbm_codec.h"

namespace tessel_test {

namespace {

// Rows of text, all of one width, with one attribute; '~' is transparent.
fixture_picture from_rows(const std::string& name,
                          const std::vector<std::string>& rows,
                          attribute_t attr) {
  fixture_picture p;
  p.name = name;
  p.width = (coord_t)rows[0].size();
  p.height = (coord_t)rows.size();
  for (const std::string& row : rows) {
    if (row.size() != rows[0].size()) {
      fprintf(stderr, "fixture picture %s: rows differ in width\n",
              name.c_str());
      abort();
    }
    for (char c : row) {
      const bool clear = c == '~';
      p.cells.push_back(clear ? 0 : termel::from(c, attr));
      p.transparent.push_back(clear);
    }
  }
  return p;
}

// Row r is the letter first + r, repeated across the width.
fixture_picture lettered(const std::string& name, coord_t width, coord_t height,
                         char first, attribute_t attr) {
  std::vector<std::string> rows;
  for (coord_t r = 0; r < height; r++)
    rows.push_back(std::string((size_t)width, (char)(first + r)));
  return from_rows(name, rows, attr);
}

// Row r starts with its number in three digits; the rest is dots.
fixture_picture numbered(const std::string& name, coord_t width, coord_t height,
                         attribute_t attr) {
  std::vector<std::string> rows;
  for (coord_t r = 0; r < height; r++) {
    char label[8];
    snprintf(label, sizeof label, "%03d", r);
    rows.push_back(label + std::string((size_t)width - 3, '.'));
  }
  return from_rows(name, rows, attr);
}

std::vector<fixture_picture> make_pictures() {
  std::vector<fixture_picture> v;
  v.push_back(from_rows("assets/intro.tbm",
                        {
                            "~+------------------+~",
                            "~|  T E S S E L     |~",
                            "~|  fixture issue   |~",
                            "~+------------------+~",
                        },
                        0x1E));
  v.push_back(lettered("6gallery/viewer/KORVA-TESSEL.tbm", 80, 25, 'A', 0x4F));
  v.push_back(from_rows("assets/postlogo.tbm",
                        {
                            "+--------------+",
                            "|   goodbye    |",
                            "+--------------+",
                        },
                        0x0B));
  // Shorter than the screen, so its timings differ from the cover's.
  v.push_back(lettered("6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm", 80, 20,
                       'a', 0x2F));
  v.push_back(numbered("assets/menu-bg.tbm", 80, 130, 0x07));
  for (int i = 0; i < 7; i++) {
    const std::string name = "assets/menu-se" + std::to_string(i) + ".tbm";
    // Both rows show the entry's digit.
    const std::string row(80, (char)('0' + i));
    v.push_back(from_rows(name, {row, row}, 0x5F));
  }
  v.push_back(from_rows("assets/quit.tbm",
                        {
                            "+------------------+",
                            "|  Quit? (y / n)   |",
                            "+------------------+",
                        },
                        0x70));
  return v;
}

tbm_tool::picture to_tool_picture(const fixture_picture& f) {
  tbm_tool::picture p(f.width, f.height);
  for (size_t i = 0; i < f.cells.size(); i++)
    p.m_cells[i] = f.transparent[i] ? tbm_tool::c_clear : f.cells[i];
  return p;
}

} // namespace

const std::vector<fixture_picture>& fixture_pictures() {
  static const std::vector<fixture_picture> s_pictures = make_pictures();
  return s_pictures;
}

const fixture_picture& fixture_picture_named(const std::string& name) {
  for (const fixture_picture& p : fixture_pictures())
    if (p.name == name)
      return p;
  fprintf(stderr, "no fixture picture named %s\n", name.c_str());
  abort();
}

fixture_picture solid_picture(const std::string& name, coord_t width,
                              coord_t height, termel_t t) {
  fixture_picture p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.cells.assign((size_t)width * (size_t)height, t);
  p.transparent.assign(p.cells.size(), false);
  return p;
}

tyar_tool::resource picture_resource(const fixture_picture& p) {
  return tyar_tool::resource{
      p.name,
      tbm_tool::encode_tbm(to_tool_picture(p), tbm_tool::tbm_layout::smallest)};
}

std::vector<tyar_tool::resource>
fixture_resources(const std::vector<tyar_tool::resource>& extra) {
  std::vector<tyar_tool::resource> out;
  for (const fixture_picture& p : fixture_pictures())
    out.push_back(picture_resource(p));
  for (const tyar_tool::resource& r : extra) {
    auto same =
        std::find_if(out.begin(), out.end(), [&](const tyar_tool::resource& o) {
          return o.name == r.name;
        });
    if (same != out.end())
      out.erase(same);
    if (!r.bytes.empty())
      out.push_back(r);
  }
  return out;
}

tyar_tool::bytes_t
fixture_archive(const std::vector<tyar_tool::resource>& extra) {
  tyar_tool::bytes_t archive;
  std::string error;
  if (!tyar_tool::try_build(fixture_resources(extra), &archive, &error)) {
    fprintf(stderr, "the fixture magazine was refused: %s\n", error.c_str());
    abort();
  }
  return archive;
}

bool try_write_fixture_archive(const std::string& path, std::string* error,
                               const std::vector<tyar_tool::resource>& extra) {
  const tyar_tool::bytes_t archive = fixture_archive(extra);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write((const char*)archive.data(), (std::streamsize)archive.size());
    out.close();
    if (!out) {
      *error = "cannot write " + temporary;
      return false;
    }
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temporary + " to " + path;
    remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace tessel_test
