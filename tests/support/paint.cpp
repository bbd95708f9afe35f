#include "support/paint.h"

#include "graphics.h"

void tessel_test::paint_as_owner(element& e, bitmap& target) {
  graphics g(&target);
  graphics::subregion_state s;
  g.enter_subregion(point(e.frame().x1, e.frame().y1), e.frame(), &s);
  if (!g.subregion_trivial())
    e.paint(&g);
  g.leave_subregion(&s);
}
