#!/usr/bin/env bash
# The commands the bundled issue's articles tell a reader to type, run as
# written: each line must still be in its article, and run in a scratch
# folder holding what the article says it holds (the built issue as
# tessel.tya, a highlight's XBin), with the tools on PATH, it must succeed;
# a message an article quotes must be the tool's.
#
#   article_commands.sh SOURCE_DIR BIN_DIR BUILD_DIR
#
# BIN_DIR holds the tools (a build folder's bin/); BUILD_DIR is the bundled
# issue's build folder (tessel.tya, art/).
source "$(dirname "$0")/../scripts/test_lib.sh"
root=$1
tools=$(realpath "$2")
build=$(realpath "$3")
export PATH="$tools:$PATH"
[[ -f $build/tessel.tya ]] || { echo "FAIL: no $build/tessel.tya"; exit 1; }

# The article's text with every run of blanks as one space.
words() { tr -s ' \n' '  ' <"$root/magazine/$1"; }

# article | the commands, separated by ';', as the article has them: a
# line of a code block each, or in backticks in the text
cases=(
  "5drinks/tyar.md|tyar extract tessel.tya -C issue;tyar create copy.tya . -C issue;cmp copy.tya tessel.tya"
  "6gallery/about-gallery.md|tyar list --credits tessel.tya"
  "1thought/soundtrack.md|tyar list --credits tessel.tya"
  "3vegetar/first-issue.md|tyissue new soup --name \"Soup kitchen\";tyissue build soup"
  "3vegetar/drawing.md|tbm convert menu-se0.xb menu-se0.tbm --transparent 00:00;tbm render menu-se0.tbm /tmp/se0.png"
)
for c in "${cases[@]}"; do
  IFS='|' read -r article lines <<<"$c"
  IFS=';' read -ra commands <<<"$lines"
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp "$build/tessel.tya" "$build/art/assets/menu-se0.xb" "$work/run/"
  for command in "${commands[@]}"; do
    grep -qxF "$command" "$root/magazine/$article" ||
      words "$article" | grep -qF "\`$command\`" ||
      fail "$article no longer shows the line \"$command\""
    # /tmp/ in an article is the reader's own scratch folder: ours here.
    out=$(cd "$work/run" && eval "${command//\/tmp\//$work/run/}" 2>&1) ||
      fail "$article: \"$command\" failed: $out"
  done
done

# The soundtrack's rows the music article quotes, as its script writes them.
python3 "$(dirname "$0")/pattern_rows.py" "$root/magazine/art" 1 8 >"$work/rows" ||
  fail "pattern_rows.py failed"
while IFS= read -r row; do
  grep -qxF "$row" "$root/magazine/1thought/soundtrack.md" ||
    fail "1thought/soundtrack.md no longer shows the theme's row \"$row\""
done <"$work/rows"

# A bright paper: the article quotes tycfg's refusal.
sed 's/^selected_title = .*/selected_title = "black on yellow"/' \
  "$root/magazine/3vegetar/section.toml" >"$work/bright.toml"
quoted="a background is one of the eight dark colours"
words 3vegetar/sections.md | grep -qF "\"$quoted\"" ||
  fail "3vegetar/sections.md no longer quotes \"$quoted\""
out=$(tycfg compile "$work/bright.toml" "$work/bright.cfg" 2>&1) &&
  fail "tycfg compile took a bright paper"
grep -qF "$quoted" <<<"$out" || fail "tycfg compile said \"$out\", not \"$quoted\""

finish "the articles' commands run as written"
