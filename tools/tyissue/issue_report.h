// What a build tells the editor, put in order: every error and warning
// sorted by file and line, at most c_messages_per_file_max of one file
// (a binary file taken for an article would give thousands), and the
// check's figures in the editor's terms.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tycfg/cfg_check.h"

namespace tyissue_tool {

const size_t c_messages_per_file_max = 20;

// "FILE[:LINE[:COLUMN]]: KIND: ..." lines sorted by file, then line and
// column (a file's own lines, without a place, first), the order of
// equal places kept; past the first c_messages_per_file_max of a file, one
// line "FILE: KIND: and N more" stands for the rest. Returns how many
// messages there were.
size_t order_messages(std::vector<std::string>* lines);

// The check's figures, one line each, as an editor reads them.
std::vector<std::string> editor_notes(const tycfg_tool::check_result& check);

} // namespace tyissue_tool
