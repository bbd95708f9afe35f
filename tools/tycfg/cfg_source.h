// The configuration compiler's library, and its four ways in and out: TOML
// source (read with toml++, written by hand so that a file reads well), and
// the binary files the reader loads (read through the reader's own
// menu_config functions); lint holds the rules that need no archive.
#pragma once

#include "tycfg/cfg_codec.h"
#include "tycfg/cfg_compile.h"
#include "tycfg/cfg_lint.h"
#include "tycfg/cfg_model.h"
#include "tycfg/cfg_text.h"
#include "tycfg/cfg_toml_read.h"
#include "tycfg/cfg_toml_write.h"
