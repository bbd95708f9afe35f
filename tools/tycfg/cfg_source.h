// The configuration compiler's library, and its four ways in and out: TOML
// source (read with toml++, written by hand so that a file reads well), and
// the binary files the reader loads (read through the reader's own
// menu_config functions); lint holds the rules that need no archive.
#pragma once

#include "cfg_codec.h"
#include "cfg_lint.h"
#include "cfg_model.h"
#include "cfg_text.h"
#include "cfg_toml_read.h"
#include "cfg_toml_write.h"
