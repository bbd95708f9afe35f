// The issue's name, as its editors wrote it in menu.toml: the compiler keeps
// it as the head string of "menu.cfg", which the reader itself skips. The
// page reads it from the archive it was given, so that any issue names its
// own page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace issue_name {

// The name in UTF-8 from a whole archive file; false when the archive, its
// "menu.cfg" or the name cannot be read, or the name is empty.
bool try_read(const uint8_t* archive, size_t size, std::string* out_utf8);

} // namespace issue_name
