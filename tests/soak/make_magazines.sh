#!/usr/bin/env bash
# make_magazines.sh SOURCE_DIR TOOLS_DIR MAKE_EXTREMES EXTREMES_DIR BUNDLED_DIR:
# the soak's magazines: the extreme ones, and the bundled issue built with
# this build's tools.
set -euo pipefail
"$3" "$4" >/dev/null
"$1/scripts/build-magazine" -q --tools "$2" --out "$5"
