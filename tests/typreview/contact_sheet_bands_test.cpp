// The contact sheet written in bands: joined, its bands are the sheet
// drawn whole, pixel for pixel, whatever the count of shots.
#include <gtest/gtest.h>

#include "picture/png_bands.h"
#include "typreview/preview.h"

namespace {

// Checks that a contact sheet built one row of shots at a time decodes to the same pixels as
// contact_sheet draws in one go. shots_of makes distinguishable shots; the test cuts them into
// rows, draws and deflates each row as a band, passes the band through its byte form, then joins
// the bands in order and decodes the PNG. Nothing is compared with a stored picture.
std::vector<typreview_tool::shot> shots_of(size_t count) {
  std::vector<typreview_tool::shot> out(count);
  for (size_t i = 0; i < count; i++) {
    out[i].m_name = "shot-" + std::to_string(i);
    // The colour moves with both cell and shot and the letter with the shot, so a swapped or
    // shifted thumbnail changes pixels.
    for (size_t c = 0; c < out[i].m_cells.size(); c++)
      out[i].m_cells[c] = (termel_t)(0x0100 * ((c + i) % 16) + 'A' + i % 26);
  }
  return out;
}

TEST(contact_sheet_bands, joined_they_are_the_sheet_drawn_whole) {
  const auto aspect = tool_picture::pixel_aspect::dos;
  for (size_t count : {0u, 1u, 4u, 6u, 9u}) {
    SCOPED_TRACE(count);
    const std::vector<typreview_tool::shot> shots = shots_of(count);
    std::vector<tool_picture::png_band> bands;
    // Six shots at four columns give band 0 shots 0 to 3 and band 1 shots 4 and 5; min stops the
    // short last row at the end.
    for (size_t b = 0; b < typreview_tool::contact_sheet_bands(count); b++) {
      const size_t first = b * typreview_tool::c_contact_sheet_columns;
      std::vector<typreview_tool::shot> row(
          shots.begin() + (long)first,
          shots.begin() +
              (long)std::min(count,
                             first + typreview_tool::c_contact_sheet_columns));
      const tool_picture::rgb_image pixels =
          typreview_tool::contact_sheet_band(b, row, aspect);
      tool_picture::png_band band;
      // Through the cache's bytes, as a build takes a band it kept.
      ASSERT_TRUE(tool_picture::png_band::try_from_bytes(
          tool_picture::deflate_band(pixels, 0, pixels.m_height).bytes(),
          &band));
      bands.push_back(band);
    }
    const tool_picture::rgb_image whole =
        typreview_tool::contact_sheet(shots, aspect);
    const tool_picture::rgb_image joined =
        tool_picture::decode_png(tool_picture::join_png_bands(bands));
    EXPECT_EQ(joined.m_width, whole.m_width);
    EXPECT_EQ(joined.m_height, whole.m_height);
    EXPECT_TRUE(joined.m_rgb == whole.m_rgb);
  }
}

} // namespace
