// Shows a TBM image (logos, splash and cover pictures), optionally faded. A
// valid image paints no background: where it leaves the frame uncovered or
// has transparent runs, the elements beneath show through.
#pragma once

#include <cstdint>

#include "element.h"
#include "tbm.h"

class tbm_element : public element {
public:
  tbm_element();

  // Shares the image's bytes; asks for a repaint even for the same image.
  void set_tbm(const tbm& t);
  // The image, with a frame of its own size at (0, 0) and depth z.
  void set_tbm_framed(const tbm& t, coord_t z);
  // 15 is unchanged, 0 black on black.
  void set_fade(uint8_t n_fade);

  void paint(graphics* g) override;

private:
  tbm m_t;
  uint8_t m_fade;
};
