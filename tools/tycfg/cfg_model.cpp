/*
 * Holds the key names, indexed like the model's pictures, offsets and colors arrays, so the orders
 * must stay in step.
 */
#include "tycfg/cfg_model.h"

namespace tycfg_tool {

const char* const c_picture_keys[4] = {"header", "footer", "band",
                                       "selected_band"};
const char* const c_offset_keys[3] = {"selected_band", "title", "byline_end"};
const char* const c_color_keys[4] = {"title", "selected_title", "byline",
                                     "selected_byline"};

} // namespace tycfg_tool
