// What the bundled issue's tests share: the built archive's bytes and its
// pictures, as the reader finds them by name, and the words of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace built_issue {

// Runs of white space as one space, none at the ends: the words of a text
// whose lines may break anywhere, as an article's do.
std::string one_line(const std::string& text);

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::string& path);

// The bytes of the resource the archive holds under name; a failed
// expectation and none when it is missing.
std::vector<uint8_t> archive_resource(const std::vector<uint8_t>& archive,
                                      const std::string& name);

// The picture the archive holds under name, imported as the tools import
// it; a failed expectation and a 1 x 1 picture when it is missing.
tool_picture::picture archive_picture(const std::vector<uint8_t>& archive,
                                      const std::string& name);

} // namespace built_issue
