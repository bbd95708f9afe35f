#!/usr/bin/env bash
# The art generator takes the sections' names and colours from the issue's
# TOML sources and stops, naming the file, when the reader's menu layout
# is not the one its art is drawn for or the sources disagree (the gallery's
# list and its pictures' credits among them). Each case
# edits one file of a scratch copy of the sources.
#
#   make_art_test.sh SOURCE_DIR
source "$(dirname "$0")/test_lib.sh"
root=$1

# A scratch tree with the generator, the issue's sources and the header.
fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src"
  cp -r "$root/magazine" "$work/tree/"
  cp "$root/src/menu_element.h" "$work/tree/src/"
}
run_art() {
  python3 "$work/tree/magazine/art/make_art.py" "$1" 2>&1
}

fresh_tree
run_art "$work/base" >/dev/null || fail "the sources as they are: $(run_art "$work/x")"

# file | sed edit | what the failure must say
cases=(
  "src/menu_element.h|s/c_band_step = 16/c_band_step = 17/|c_band_step is 17, but the menu's art is drawn for 16"
  "src/menu_element.h|s/c_first_band_y = 10/c_first_band_y = 9/|c_first_band_y is 9"
  "src/menu_element.h|/c_overlay_y_offset =/d|no single \"const coord_t c_overlay_y_offset = N;\""
  "magazine/1thought/section.toml|s/^title = \"Thought\"/title = \"Thinking\"/|section.toml: title \"Thinking\" is not the menu's name \"Thought\""
  "magazine/2meat/section.toml|s/\"white on red\"/\"white on mauve\"/|colour \"white on mauve\" is not INK on PAPER"
  "magazine/2meat/section.toml|/^byline = /d|section.toml: no \"byline\""
  "magazine/menu.toml|s#6gallery/submenu.cfg#7gallery/submenu.cfg#|section folder \"7gallery\" has no art here"
  "magazine/menu.toml|/^path = \"3vegetar/d|menu.toml: section 4: no \"path\""
  "magazine/menu.toml|s/^name = \"Meat\"/name = \"Meat/|menu.toml: "
  "magazine/6gallery/section.toml|s/^byline = \"Pewter\"/byline = \"Pewtr\"/|byline of 6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm is \"Pewtr\", but its picture's SAUCE says \"Pewter\""
  "magazine/6gallery/section.toml|s/^title = \"Tessellation\"/title = \"Tiles\"/|title of 6gallery/viewer/tiles.tbm is \"Tiles\""
  "magazine/6gallery/section.toml|s/^byline = \"Cobalt\"/byline = \"Coblt\"/|byline of 6gallery/viewer/COBALT-OPEN.tbm is \"Coblt\""
  "magazine/art/pieces.py|s/\"W\": WHITE, \"L\"/\"W\": YELLOW, \"L\"/|1thought/toadstool.xb is not what make_art.py draws: run make_art.py --figures"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file edit expected <<<"$c"
  fresh_tree
  sed -i "$edit" "$work/tree/$file"
  cmp -s "$work/tree/$file" "$root/$file" && fail "$file: '$edit' changed nothing"
  out=$(run_art "$work/out")
  status=$?
  [[ $status -ne 0 ]] || fail "$file '$edit': the art was drawn"
  grep -qF "$expected" <<<"$out" || fail "$file '$edit': said \"$out\", not \"$expected\""
done

# A colour changed in a section's source reaches the menu card's pictures.
fresh_tree
sed -i 's/selected_title = "white on blue"/selected_title = "white on green"/' \
  "$work/tree/magazine/0about/section.toml"
run_art "$work/green" >/dev/null || fail "white on green: $(run_art "$work/x")"
cmp -s "$work/base/assets/menu-bg.xb" "$work/green/assets/menu-bg.xb" &&
  fail "the About section's colour did not reach the menu background"
cmp -s "$work/base/0about/list/selected.xb" "$work/green/0about/list/selected.xb" &&
  fail "the About section's colour did not reach its selected band"
cmp -s "$work/base/1thought/list/selected.xb" "$work/green/1thought/list/selected.xb" ||
  fail "another section's band changed"

# The articles' pictures kept beside them are what --figures draws, and a
# drawing changed without drawing them again is caught above.
fresh_tree
python3 "$work/tree/magazine/art/make_art.py" --figures ||
  fail "make_art.py --figures failed"
diff -r "$root/magazine" "$work/tree/magazine" >/dev/null ||
  fail "the articles' pictures are not what make_art.py --figures draws: $(diff -rq "$root/magazine" "$work/tree/magazine")"

# The hand-drawn pieces are credited in their SAUCE records, and the iCE
# colours piece says so in its header flags and SAUCE flags.
xb="$work/base/6gallery/viewer/COBALT-OPEN.xb"
[[ $(tail -c 128 "$xb" | head -c 7) == SAUCE00 ]] || fail "$xb: no SAUCE record"
tail -c 128 "$xb" | grep -qa "Open all night" || fail "$xb: no SAUCE title"
[[ $(od -An -tu1 -j10 -N1 "$xb" | tr -d ' ') == 8 ]] || fail "$xb: no non-blink flag"
[[ $(tail -c 23 "$xb" | od -An -tu1 -N1 | tr -d ' ') == 1 ]] || fail "$xb: no iCE colours in SAUCE"

finish "the art follows the sources and the menu's layout"
