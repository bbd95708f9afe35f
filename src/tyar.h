// The TYAR archive format: one file with a 72-byte header, a table of
// contents (TOC) of 16-byte entries followed by their NUL-terminated names,
// a table of hash bins keyed by the Fletcher-16 of the names, and a data
// area holding the resources.
//
// The definitions and their checks are inline and independent of the DOS
// services, so that the archive tool uses exactly the structures, checks
// and lookup that the reader uses.
#pragma once

#include <cstdint>
#include <cstring>

#include "base.h"
#include "fletcher16.h"

namespace tyar {

struct __attribute__((packed)) archive_header_t {
  unsigned char header_magic[12];
  uint32_t archive_check_value;
  uint32_t header_check_value;
  uint32_t data_offset;
  uint32_t data_size;
  uint16_t toc_entry_count; // the closing entry not counted
  uint16_t pad_0;
  uint32_t toc_offset;
  uint32_t toc_size;
  uint32_t toc_check_value;
  uint16_t hash_bin_count; // a power of two
  uint16_t hash_neighbor_count;
  uint32_t hash_bins_offset;
  uint32_t hash_bins_size;
  uint32_t hash_bins_check_value;
  unsigned char pad_1[12];
};
static_assert(sizeof(archive_header_t) == 72, "archive header is 72 bytes");

struct __attribute__((packed)) toc_entry_t {
  uint16_t name_offset; // from the start of the TOC region
  uint16_t name_size;   // without the NUL
  uint32_t file_offset; // from the start of the data area
  uint32_t file_size;
  uint32_t file_check_value;
};
static_assert(sizeof(toc_entry_t) == 16, "TOC entry is 16 bytes");

struct __attribute__((packed)) hash_entry_fletcher16_t {
  uint16_t name_hash;
  uint16_t toc_index; // empty_bin when unused
};
static_assert(sizeof(hash_entry_fletcher16_t) == 4, "hash bin is 4 bytes");

inline constexpr unsigned char header_magic_v0[12] = {
    'T', 'Y', 'A', 'R', '0', 0x1A, 0x00, 0x00, 0xD2, 0x6E, 0xD5, 0xCD};

const uint16_t empty_bin = 0xFFFF;
// The reader refuses larger files before it allocates anything.
const uint32_t archive_size_max = 1048575;
// A resource the reader can hand out has a 16-bit size.
const uint32_t resource_size_max = 65535;

// What the shared checks find wrong with an archive. The reader stops on
// any of them with the check's text; the tool reports the message.
enum fault_t {
  fault_none,
  // the layout, in the order validation checks it
  fault_smaller_than_header,
  fault_bad_magic,
  fault_toc_not_within_file,
  fault_toc_too_small,
  fault_hash_not_within_file,
  fault_hash_size_mismatch,
  fault_bin_count_not_power_of_two,
  fault_data_not_within_file,
  // one TOC entry, in the order a lookup checks it
  fault_toc_index,
  fault_name_order,
  fault_name_size,
  fault_name_not_within_toc,
  fault_file_offset,
  fault_file_end,
  fault_file_size,
};

// For each fault: the text of the reader's check that fails on it, and the
// same in words for people.
struct fault_description {
  const char* check;
  const char* message;
};
inline constexpr fault_description fault_descriptions[] = {
    {"", "no fault"},
    {"!\"archive: smaller than TYAR header\"",
     "smaller than the 72-byte TYAR header"},
    {"!\"archive: bad header magic\"", "bad header magic (not a TYAR archive)"},
    {"!\"archive: TOC not within file\"",
     "table of contents not within the file"},
    {"!\"archive: TOC not big enough for entries\"",
     "table of contents too small for its entries and the closing entry"},
    {"!\"archive: hash not within file\"", "hash bins not within the file"},
    {"!\"archive: hash size doesn't match bin count\"",
     "hash bins size does not match the bin count"},
    {"!\"archive: hash bin count not a power of two\"",
     "hash bin count is not a power of two"},
    {"!\"archive: data area not within file\"",
     "data area not within the file"},
    {"archive_hash[bin].toc_index < archive_toc_entry_count",
     "hash bin refers to a TOC entry that does not exist"},
    {"(entry + 1)->name_offset > entry->name_offset",
     "name offsets not increasing"},
    {"(entry + 1)->name_offset - entry->name_offset > entry->name_size",
     "name does not fit before the next entry's name"},
    {"!\"archive: name not within TOC\"",
     "name or its NUL not within the table of contents"},
    {"entry->file_offset < archive_data_size",
     "resource starts outside the data area"},
    {"archive_data_size - entry->file_offset > entry->file_size",
     "resource does not end before the end of the data area"},
    {"entry->file_size <= SEGSIZE_INVALID", "resource larger than 65535 bytes"},
};
static_assert(sizeof(fault_descriptions) / sizeof(fault_descriptions[0]) ==
                  fault_file_size + 1,
              "one description per fault");

inline const char* fault_check_text(fault_t f) {
  return fault_descriptions[f].check;
}
inline const char* fault_message(fault_t f) {
  return fault_descriptions[f].message;
}

// An archive block whose header passed check_layout: every region lies
// inside the block.
struct layout {
  const unsigned char* block;
  uint32_t size;
  const toc_entry_t* toc;
  uint16_t toc_entry_count;
  uint32_t toc_offset;
  uint32_t toc_size;
  const hash_entry_fletcher16_t* hash;
  uint16_t hash_bin_count;
  uint16_t hash_neighbor_count;
  uint32_t data_offset;
  uint32_t data_size;
};

namespace aux_tyar {
// [offset, offset + size) lies in a file of file_size bytes.
inline bool region_within(uint32_t offset, uint32_t size, uint32_t file_size) {
  return offset <= file_size && file_size - offset >= size;
}
} // namespace aux_tyar

// Checks the header of a block of size bytes and describes its regions.
inline fault_t check_layout(const void* block, uint32_t size, layout* out) {
  using aux_tyar::region_within;
  if (size < sizeof(archive_header_t))
    return fault_smaller_than_header;
  const archive_header_t* h = static_cast<const archive_header_t*>(block);
  if (memcmp(h->header_magic, header_magic_v0, sizeof(header_magic_v0)) != 0)
    return fault_bad_magic;
  if (!region_within(h->toc_offset, h->toc_size, size))
    return fault_toc_not_within_file;
  if (!(h->toc_entry_count < h->toc_size / sizeof(toc_entry_t)))
    return fault_toc_too_small;
  if (!region_within(h->hash_bins_offset, h->hash_bins_size, size))
    return fault_hash_not_within_file;
  if (h->hash_bins_size / sizeof(hash_entry_fletcher16_t) != h->hash_bin_count)
    return fault_hash_size_mismatch;
  // The lookup masks with count - 1: anything else probes outside the bins.
  if (h->hash_bin_count == 0 ||
      (h->hash_bin_count & (h->hash_bin_count - 1)) != 0)
    return fault_bin_count_not_power_of_two;
  if (!region_within(h->data_offset, h->data_size, size))
    return fault_data_not_within_file;

  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  out->block = bytes;
  out->size = size;
  out->toc = reinterpret_cast<const toc_entry_t*>(bytes + h->toc_offset);
  out->toc_entry_count = h->toc_entry_count;
  out->toc_offset = h->toc_offset;
  out->toc_size = h->toc_size;
  out->hash = reinterpret_cast<const hash_entry_fletcher16_t*>(
      bytes + h->hash_bins_offset);
  out->hash_bin_count = h->hash_bin_count;
  out->hash_neighbor_count = h->hash_neighbor_count;
  out->data_offset = h->data_offset;
  out->data_size = h->data_size;
  return fault_none;
}

// The first bin a name hashing to h may occupy: h with its bytes swapped.
inline uint16_t start_bin(uint16_t h) {
  return (uint16_t)((h << 8) | (h >> 8));
}

// The i-th bin of the window that starts at a name's start bin.
inline uint16_t probe_bin(uint16_t h, uint16_t i, uint16_t bin_count) {
  return (uint16_t)((start_bin(h) + i) & (bin_count - 1));
}

// Checks the name fields of entry index (< toc_entry_count): the name and
// its NUL lie inside the TOC region, so comparing it reads nothing else.
inline fault_t check_entry_name(const layout& a, uint16_t index) {
  const toc_entry_t* entry = a.toc + index;
  if (!((entry + 1)->name_offset > entry->name_offset))
    return fault_name_order;
  if (!((entry + 1)->name_offset - entry->name_offset > entry->name_size))
    return fault_name_size;
  uint32_t nul = (uint32_t)entry->name_offset + entry->name_size;
  if (!(nul < a.toc_size) || a.block[a.toc_offset + nul] != 0)
    return fault_name_not_within_toc;
  return fault_none;
}

// The stored name of an entry that passed check_entry_name.
inline const char* entry_name(const layout& a, uint16_t index) {
  return reinterpret_cast<const char*>(a.block + a.toc_offset +
                                       a.toc[index].name_offset);
}

// Checks that entry index's resource lies inside the data area, ending
// strictly before its end, and has a 16-bit size.
inline fault_t check_entry_file(const layout& a, uint16_t index) {
  const toc_entry_t* entry = a.toc + index;
  if (!(entry->file_offset < a.data_size))
    return fault_file_offset;
  if (!(a.data_size - entry->file_offset > entry->file_size))
    return fault_file_end;
  if (!(entry->file_size <= SEGSIZE_INVALID))
    return fault_file_size;
  return fault_none;
}

// Looks a name up through the hash bins. fault_none with *out_index the
// entry found, or empty_bin when no bin of the name's window holds it; any
// other result is an inconsistency met on the way.
inline fault_t find(const layout& a, const char* name, uint16_t* out_index) {
  uint16_t h = fletcher16_str(name);
  *out_index = empty_bin;
  for (uint16_t i = 0; i < a.hash_neighbor_count; i++) {
    uint16_t bin = probe_bin(h, i, a.hash_bin_count);
    const hash_entry_fletcher16_t& candidate = a.hash[bin];
    if (candidate.name_hash != h || candidate.toc_index == empty_bin)
      continue;
    if (!(candidate.toc_index < a.toc_entry_count))
      return fault_toc_index;
    fault_t f = check_entry_name(a, candidate.toc_index);
    if (f != fault_none)
      return f;
    if (strcmp(entry_name(a, candidate.toc_index), name) != 0)
      continue;
    f = check_entry_file(a, candidate.toc_index);
    if (f != fault_none)
      return f;
    *out_index = candidate.toc_index;
    return fault_none;
  }
  return fault_none;
}

} // namespace tyar
