// Shows a bitmap (the captured start-up screen in the intro), optionally
// faded. The element does not own the cells its bitmap describes.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "element.h"

class bitmap_element : public element {
public:
  bitmap_element();

  // Asks for a repaint even when the bitmap is the same.
  void set_b(const bitmap& n_b);
  // 15 is unchanged, 0 fully faded.
  void set_fade(uint8_t n_fade);

  void paint(graphics* g) override;

private:
  bitmap m_b;
  uint8_t m_fade;
};
