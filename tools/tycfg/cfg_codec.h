// The binary configuration files the reader loads. Decoding reads with the
// reader's functions and refuses what the reader cannot read at all;
// encoding always succeeds (lint first).
#pragma once

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

bool try_decode(const bytes_t& bytes, source* out, report* r);
bytes_t encode(const menu_source& m);
bytes_t encode(const section_source& s);
bytes_t encode(const source& s);

} // namespace tycfg_tool
