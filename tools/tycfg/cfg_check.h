// The whole-archive check: loads an archive as the reader would and
// reports every condition on which the reader would stop, or show
// something broken.
#pragma once

#include <string>
#include <vector>

#include "tycfg/cfg_source.h"

namespace tycfg_tool {

struct check_result {
  std::vector<report> reports;    // one per file with findings
  std::vector<std::string> notes; // figures worth knowing, one line each
  // The resource each report is about, in the order of reports; "" for
  // the archive as a whole.
  std::vector<std::string> resources;
  // A picture a section names that the archive lacks: the finding that
  // says so (reports[m_report].m_items[m_item]) and the picture's name.
  struct missing_picture {
    size_t m_report = 0, m_item = 0;
    std::string m_name;
  };
  std::vector<missing_picture> missing;
  // The string pool's figures: the bytes the sections' texts take at once
  // while they load, those kept afterwards, and the pool's size.
  uint32_t pool_peak = 0, pool_kept = 0, pool_size = 0;
  // The archive's size against the reader's memory budget, and the music's
  // size and format ("MOD"; size 0 for an issue without music).
  uint32_t archive_size = 0, memory_budget = 0, music_size = 0;
  std::string music_format;
  bool has_errors() const;
  std::string format() const;
};

// The screen the reader lays its screens out on.
const coord_t c_screen_height = 25;

// A text's block in the reader's string pool (none for an empty text).
uint32_t pool_block_size(size_t length);

check_result check_archive(const bytes_t& archive,
                           const std::string& archive_name);

} // namespace tycfg_tool
