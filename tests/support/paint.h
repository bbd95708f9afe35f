// Paints one element into a bitmap the way its owner would: a subregion
// with origin at the frame's top-left corner, clipped to the frame.
#pragma once

#include "bitmap.h"
#include "element.h"

namespace tessel_test {
void paint_as_owner(element& e, bitmap& target);
} // namespace tessel_test
