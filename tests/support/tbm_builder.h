// Builds TBM image bytes for tests: plain images from cells, XBin-style
// images from rows of runs, and a naive decoder of the whole picture to
// compare drawing against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tbm.h"
#include "termviz.h"

namespace tessel_test {

// One run: its kind (bits 6-7 of the run byte) and the cells it stands for.
// Character repeats hold one character, attribute repeats one attribute,
// termel repeats one cell (0 is transparent).
struct xbin_run {
  tbm_run_kind_t kind;
  std::vector<termel_t> cells;
};
typedef std::vector<xbin_run> xbin_row;

// Uncompressed: the characters of s, each with attribute a.
xbin_run raw_run(const std::string& s, attribute_t a);
// Character repeat: c with each attribute in turn.
xbin_run char_run(char c, const std::vector<attribute_t>& attrs);
// Attribute repeat: each character of s with attribute a.
xbin_run attr_run(attribute_t a, const std::string& s);
// Termel repeat of count copies of t.
xbin_run cell_run(termel_t t, int count);
// A transparent run.
xbin_run skip_run(int count);

// Whole image bytes. Identical rows share their data; with reversed the
// rows are stored bottom row first.
std::vector<unsigned char> xbin_tbm(coord_t width,
                                    const std::vector<xbin_row>& rows,
                                    bool reversed = false);
std::vector<unsigned char> plain_tbm(coord_t width, coord_t height,
                                     const std::vector<termel_t>& cells);

// A 80 x 200 picture with the runs that converted text art has: mostly short
// uncompressed stretches and attribute repeats, some shaded character
// repeats and blank termel repeats (transparent ones with transparency).
std::vector<xbin_row> article_rows(unsigned seed, bool transparency);

// The cells a row of runs stands for; transparent cells are flagged.
struct decoded_picture {
  coord_t width = 0, height = 0;
  std::vector<termel_t> cells;
  std::vector<bool> transparent;
};
decoded_picture decode(coord_t width, const std::vector<xbin_row>& rows);

// Keeps image bytes alive at an odd address (images sit at any offset in
// the archive) and wraps them as a validated tbm.
struct tbm_bytes {
  std::vector<unsigned char> storage;
  tbm image;
  explicit tbm_bytes(const std::vector<unsigned char>& bytes);
  // The bytes of the image (for corrupting them after validation).
  unsigned char* raw() { return storage.data() + 1; }
};

} // namespace tessel_test
