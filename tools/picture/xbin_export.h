// Writing XBin, for artists to edit a picture in their own editor: the
// reader's palette and 8x14 font go with it, so editors show it as the
// reader does, and the cells are compressed row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace tool_picture {

// XBin has no transparency: clear cells become black NUL cells, and the
// count of them is left in *clear_written for a warning. A picture with
// iCE colours gets the non-blink flag; its SAUCE record, when it has one,
// follows the cells, carried over to the XBin.
std::vector<uint8_t> encode_xbin(const picture& p, size_t* clear_written);

} // namespace tool_picture
