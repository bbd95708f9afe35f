/*
 * Checks the header in front of a chunk. Both overloads read the header, which moves the cursor
 * past it, then compare the tag and make sure the data fits in what remains.
 */
#include "iff.h"

namespace aux_iff {

// Reads the header when one is there; false leaves the cursor in place.
bool try_read_header(unpacker* data, iff_header* out_header) {
  if (!data->fits<iff_header>())
    return false;
  *out_header = data->unpack<iff_header>();
  return true;
}

bool data_fits(const unpacker& data, const iff_header& header) {
  // The limit is tested before the cast, since a 16-bit segsize_t would turn 0x10004 into 4.
  return header.data_size <= iff::c_data_size_max &&
         data.fits_untyped((segsize_t)header.data_size);
}

} // namespace aux_iff

bool iff::try_expect_magic(unpacker* data, uint32_t expected_magic,
                           uint32_t* out_data_size) {
  iff_header header;
  if (!aux_iff::try_read_header(data, &header))
    return false;
  if (!aux_iff::data_fits(*data, header) || header.magic_i != expected_magic)
    return false;
  // The size is optional and written only on success.
  if (out_data_size)
    *out_data_size = header.data_size;
  return true;
}

bool iff::try_expect_magic(unpacker* data, uint32_t expected_magic,
                           uint32_t expected_data_size) {
  tessel_assert(expected_data_size <= SEGSIZE_MAX / 2);
  iff_header header;
  if (!aux_iff::try_read_header(data, &header))
    return false;
  return header.magic_i == expected_magic &&
         header.data_size == expected_data_size &&
         aux_iff::data_fits(*data, header);
}
