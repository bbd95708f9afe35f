// TBM, the reader's picture format: the one encoder, and the decoding of
// images that the reader's own validation has accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.h"

namespace tool_picture {

enum class tbm_layout {
  smallest, // compressed, unless plain is smaller and can hold the picture
  plain,
  xbin,
};

// Refuses (tool_error) what the reader cannot show: a width or height over
// 16383, an area over 32768 cells, data over 32767 bytes, transparent cells
// in a plain image. The result has passed the reader's validation.
std::vector<uint8_t> encode_tbm(const picture& p, tbm_layout layout);

// Sizes both layouts would have, for the choice and for `info`.
size_t plain_tbm_size(const picture& p);
size_t xbin_tbm_size(const picture& p);

// The reader's validation of an image of this many bytes; it prints its
// own "TBM: " line to standard error when it rejects.
bool reader_accepts_tbm(const uint8_t* data, size_t size);

// tbm_format_plain or tbm_format_xbin for an image the reader accepts.
unsigned tbm_format_of(const uint8_t* data);
bool tbm_is_plain(const uint8_t* data);

} // namespace tool_picture
