// The resource manager: it loads one TYAR archive (tyar.h) whole into one
// DOS memory block and hands out references into that block, never copies.
#pragma once

#include <cstdint>

#include "base.h"
#include "immutable.h"
#include "imstring.h"
#include "tbm.h"
#include "tyar.h"

// The loaded archive: module state and the operations on it.
namespace resource_manager {

extern unsigned int archive_seg; // 0 when nothing is loaded
extern uint32_t archive_size;
extern const tyar::toc_entry_t* archive_toc;
extern uint16_t archive_toc_entry_count;
extern uint32_t archive_toc_offset;
// Kept so that a lookup can check that a name lies inside the TOC region.
extern uint32_t archive_toc_size;
extern const tyar::hash_entry_fletcher16_t* archive_hash;
extern uint16_t archive_hash_bin_count;
extern uint16_t archive_hash_neighbor_count;
extern uint32_t archive_data_offset;
extern uint32_t archive_data_size;

// Loads and validates the archive (a null name means "data.tya"); on any
// failure the program ends.
void setup(const imstring& archive_name);
// Checks the loaded block and fills the module state.
bool validate_archive();
// On a hit stores an untracked reference to the resource in *out_data and
// returns its size; on a miss leaves *out_data alone and returns
// SEGSIZE_INVALID.
segsize_t fetch_data(const imstring& name, immutable* out_data);
// The named resource as an image; invalid when missing or not valid.
tbm fetch_tbm(const imstring& name);
void teardown();
void teardown_exiting();

} // namespace resource_manager
