// A small magazine for tests and demos, made at run time by the project's
// own tools (the TBM encoder and the archive builder) from pictures defined
// here: every resource the reader names, each picture easy to recognise on
// screen (the cover's rows are letters, the menu background's rows are
// numbered), so tests can place the expected cells by hand.
#pragma once

#include <string>
#include <vector>

#include "termviz.h"
#include "tyar_archive.h"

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

// The pictures, by the names the reader fetches them under.
const std::vector<fixture_picture>& fixture_pictures();
const fixture_picture& fixture_picture_named(const std::string& name);

// A picture of width x height cells, all t.
fixture_picture solid_picture(const std::string& name, coord_t width,
                              coord_t height, termel_t t);
// The picture as a TBM resource, made by the tool's encoder.
tyar_tool::resource picture_resource(const fixture_picture& p);

// Every resource of the fixture: the pictures encoded as TBM images, plus
// extra (configuration files, articles) as they are. An extra resource
// named like a fixture picture takes its place, and one with no bytes
// leaves it out (for tests of a broken archive).
std::vector<tyar_tool::resource>
fixture_resources(const std::vector<tyar_tool::resource>& extra = {});

// The archive holding fixture_resources(extra); stops the test program
// with a message if the tools refuse it.
tyar_tool::bytes_t
fixture_archive(const std::vector<tyar_tool::resource>& extra = {});

// Writes the archive to path (through a temporary file and a rename).
bool try_write_fixture_archive(
    const std::string& path, std::string* error,
    const std::vector<tyar_tool::resource>& extra = {});

} // namespace tessel_test
