/*
 * Paints through a subregion set to the element's frame, and skips painting when it is trivial.
 */
#include "support/paint.h"

#include "graphics.h"

void tessel_test::paint_as_owner(element& e, bitmap& target) {
  graphics g(&target);
  graphics::subregion_scope sub(g, point(e.frame().x1, e.frame().y1),
                                e.frame());
  if (!g.subregion_trivial())
    e.paint(&g);
}
