// TBM, the reader's picture format: the one encoder, and the decoding of
// images that the reader's own validation has accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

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

// A TBM's SAUCE record says data type "none" (the record knows no kind
// that fits) with the size in cells in TInfo1 and TInfo2, and sits after
// the chunk, where the reader never looks.
const uint8_t c_tbm_sauce_data_type = sauce_none;

// Appends the picture's SAUCE record, when it has one, after the chunk
// of tbm, carried over to the TBM. Throws tool_error as append_sauce does.
void append_tbm_sauce(const picture& p, std::vector<uint8_t>* tbm);

// Sizes both layouts would have, for the choice and for `info`.
size_t plain_tbm_size(const picture& p);
size_t xbin_tbm_size(const picture& p);

// The reader's validation of an image of this many bytes; it prints its
// own "TBM: " line to standard error when it rejects.
bool reader_accepts_tbm(const uint8_t* data, size_t size);

// The bytes of the chunk of an image the reader accepts; what follows is
// not the picture's (its SAUCE record, say).
size_t tbm_chunk_size(const uint8_t* data, size_t size);

// tbm_format_plain or tbm_format_xbin for an image the reader accepts.
unsigned tbm_format_of(const uint8_t* data);
bool tbm_is_plain(const uint8_t* data);

} // namespace tool_picture
