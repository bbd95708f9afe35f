// The typesetter: an article in Markdown becomes one tall picture of
// text-mode cells, laid out for the reader's 80 x 25 screen in the colours
// of a theme, and encoded as the TBM image the reader's viewer scrolls.
#pragma once

#include <string>

#include "tyset/typeset_types.h"

namespace tyset_tool {

// Never throws for a fault of the article: every one is an error in the
// result, and the picture is only encoded when there is none.
typeset_result typeset(const std::string& markdown,
                       const typeset_options& options);

} // namespace tyset_tool
