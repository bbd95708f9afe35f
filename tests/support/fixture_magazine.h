// A small magazine for tests and demos, made at run time by the project's
// own tools (the TBM encoder and the archive builder) from pictures defined
// here: every resource the reader names, each picture easy to recognise on
// screen (the cover's rows are letters, the menu background's rows are
// numbered), so tests can place the expected cells by hand.
#pragma once

#include <string>
#include <vector>

#include "termviz.h"
#include "tyar/tyar_archive.h"

namespace tessel_test {

struct fixture_picture {
  std::string name;
  coord_t width = 0, height = 0;
  // Row by row; transparent cells are flagged and hold 0.
  std::vector<termel_t> cells;
  std::vector<bool> transparent;

  termel_t at(coord_t x, coord_t y) const {
    return cells[(size_t)y * (size_t)width + (size_t)x];
  }
  bool clear_at(coord_t x, coord_t y) const {
    return transparent[(size_t)y * (size_t)width + (size_t)x];
  }
};

// The sections share four pictures: a 5-row header (rows of H, I, J, K, L
// on cyan), a 3-row footer (X, Y, Z on red) and 2-row bands ('-' then '_'
// in brown; selected '=' then '#', white on magenta). Titles start at
// column 2 of a band's first row, bylines end before column 78 of its
// second row.
inline constexpr char c_section_header[] = "section/header.tbm";
inline constexpr char c_section_footer[] = "section/footer.tbm";
inline constexpr char c_section_band[] = "section/band.tbm";
inline constexpr char c_section_selected_band[] = "section/band-sel.tbm";
// The article pictures: 80 x 100 with numbered rows, 60 x 10 lettered,
// 100 x 40 whose column x shows x % 10, 80 x 25 lettered, 80 x 26 numbered.
inline constexpr char c_article_tall[] = "article/tall.tbm";
inline constexpr char c_article_small[] = "article/small.tbm";
inline constexpr char c_article_wide[] = "article/wide.tbm";
inline constexpr char c_article_exact[] = "article/exact.tbm";
inline constexpr char c_article_one_taller[] = "article/one-taller.tbm";

struct fixture_article {
  std::string title, byline, picture;
};
struct fixture_section {
  std::string path;
  std::vector<fixture_article> articles;
};

// The seven sections, in menu order: "0about" has 20 articles ("Article
// 00" ... "Article 19", bylines "by staff00" ...; the first five show the
// tall, small, wide, exact and one-taller pictures, the rest the small
// one), "1thought" one, the others three (a list shorter than the screen).
// Each is compiled from TOML by tycfg, as is "menu.cfg".
const std::vector<fixture_section>& fixture_sections();

// The characters of the first section's article i as the list shows it:
// the row with its title (from column 2 on its band's first row) and the
// row with its byline (ending before column 78 on the second), on the plain
// or the selected band.
std::string section_title_row(int i, bool selected);
std::string section_byline_row(int i, bool selected);

// The pictures, by the names the reader fetches them under.
const std::vector<fixture_picture>& fixture_pictures();
const fixture_picture& fixture_picture_named(const std::string& name);

// A picture of width x height cells, all t.
fixture_picture solid_picture(const std::string& name, coord_t width,
                              coord_t height, termel_t t);
// A configuration file compiled from its TOML source by the configuration
// compiler, as an editor would; stops the program, printing the findings,
// if the compiler refuses it.
std::vector<uint8_t> compile_config(const std::string& name,
                                    const std::string& text);
// The picture as a TBM resource, made by the tool's encoder.
tyar_tool::resource picture_resource(const fixture_picture& p);

// Every resource of the fixture: the pictures encoded as TBM images, the
// sections and "menu.cfg", plus extra (configuration files, articles) as
// they are. An extra resource named like a fixture resource takes its
// place, and one with no bytes leaves it out (for tests of a broken
// archive).
std::vector<tyar_tool::resource>
fixture_resources(const std::vector<tyar_tool::resource>& extra = {});

// The archive holding fixture_resources(extra); stops the test program
// with a message if the tools refuse it.
tyar_tool::bytes_t
fixture_archive(const std::vector<tyar_tool::resource>& extra = {});

// Writes the archive of these resources to a scratch file named after its
// content (so that a death test's child finds its parent's) and loads it
// as the reader does: the string pool first, then the resource manager.
// The loader's log lines are swallowed.
void load_archive(const std::vector<tyar_tool::resource>& resources);
// Tears both down again; the pool's teardown stops on any string alive.
void unload_archive();

// Writes the archive to path (through a temporary file and a rename).
bool try_write_fixture_archive(
    const std::string& path, std::string* error,
    const std::vector<tyar_tool::resource>& extra = {});

// The working folder is dir for the object's life.
class working_folder {
public:
  explicit working_folder(const std::string& dir);
  ~working_folder();
  working_folder(const working_folder&) = delete;
  working_folder& operator=(const working_folder&) = delete;

private:
  std::string m_previous_dir;
};

// The working folder is a fresh scratch folder holding the fixture archive
// (made with extra, see fixture_resources) for the object's life.
class fixture_folder {
public:
  explicit fixture_folder(const std::vector<tyar_tool::resource>& extra = {});
  ~fixture_folder();
  fixture_folder(const fixture_folder&) = delete;
  fixture_folder& operator=(const fixture_folder&) = delete;

private:
  static std::string make(const std::vector<tyar_tool::resource>& extra);

  std::string m_dir;
  working_folder m_inside;
};

} // namespace tessel_test
