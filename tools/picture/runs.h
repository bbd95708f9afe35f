// The run-length scheme of XBin, which TBM's compressed layout shares: a
// run byte (kind in bits 6-7, count - 1 in bits 0-5) and its payload, as
// tbm.h defines them for the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "tbm.h"

namespace tool_picture {

const int c_run_max = (int)tbm_run_count_max;

// Appends the shortest run encoding of one row of cells to out. With
// clear_runs (TBM), c_clear cells become cell-repeat runs of cell 0 and a
// real cell 0 is kept out of cell-repeat runs; without it (XBin), a clear
// cell must not occur.
void encode_row(const cell_t* cells, int width, bool clear_runs,
                std::vector<uint8_t>* out);

// The size encode_row would append, without producing the bytes.
size_t encoded_row_size(const cell_t* cells, int width, bool clear_runs);

// Decodes runs from data[pos..size) until count cells have been produced
// into out; returns the position after the last run. With clear_runs a
// cell-repeat run of cell 0 gives c_clear cells. Throws tool_error when
// the data ends early or a run goes past count cells. A null out checks
// the runs without storing their cells.
size_t decode_runs(const uint8_t* data, size_t size, size_t pos, cell_t* out,
                   size_t count, bool clear_runs);

} // namespace tool_picture
