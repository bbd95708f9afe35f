// The rules that need no archive, shared by compile and check, so that
// compile refuses what check would reject with the same message.
#pragma once

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

void lint(const menu_source& m, report* r);
void lint(const section_source& s, report* r);
void lint(const source& s, report* r);

} // namespace tycfg_tool
