// The reader's TBM constants and validation, seen from the tool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbm_tool {
namespace reader_tbm {

const uint8_t c_tag[4] = {'T', 'B', 'M', 'a'};
const unsigned c_format_mask = 0x0F00;
const unsigned c_format_plain = 0x0100;
const unsigned c_format_xbin = 0x0700;
const size_t c_area_max = 32768;

bool validate(const uint8_t* data, size_t size);

} // namespace reader_tbm
} // namespace tbm_tool
