# Shared by the scripts in this folder; each sources it first:
#
#   source "$(dirname "$0")/lib.sh"
#   parse_args "$@"     # after defining on_arg, when the script takes any
#   cd "$tessel_root"
#
# A script's usage and --help are its own header comment (the lines after
# the #! line up to the first line that is not a comment), so they are
# written once; its usage lines are those of the header that start with
# "scripts/NAME". Every script answers --help at once, before it builds or
# installs anything, and stops with status 2 on an argument it does not know.
set -euo pipefail

script_path=$(realpath "$0")
script_name=scripts/$(basename "$script_path")
# Every script works from the root of the tree, where it goes once its
# arguments (paths among them) are read.
tessel_root=$(dirname "$(dirname "$script_path")")

# Parallel build and test jobs: TESSEL_JOBS, or one per core.
jobs=${TESSEL_JOBS:-$(nproc)}

quiet=0
say() { [[ $quiet -eq 1 ]] || echo "$@"; }

script_header() {
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$script_path"
}
usage() {
  script_header | sed -n "s|^ *\($script_name\b.*\)|usage: \1|p" >&2
  exit 2
}

# Calls on_arg "$@" for each argument in turn; on_arg sets taken to the
# number of arguments it used (1 unless it sets it), or returns non-zero
# for one it does not know. A script without on_arg takes no arguments.
parse_args() {
  while [[ $# -gt 0 ]]; do
    case "$1" in
    -h | --help)
      script_header
      exit 0
      ;;
    esac
    taken=1
    if ! declare -F on_arg >/dev/null || ! on_arg "$@"; then
      usage
    fi
    shift "$taken"
  done
}
# For on_arg: an option that needs a value has one (taken becomes 2).
need_value() {
  [[ $# -ge 2 ]] || usage
  taken=2
}

# Installs the Debian packages of the list that are not installed yet,
# through sudo when not root (asking for a password only on a terminal).
# Returns non-zero, saying why, when they cannot be installed.
install_packages() {
  local missing=() p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0

  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    # A fresh install with a root password has no sudo at all.
    if ! command -v sudo >/dev/null; then
      echo "$script_name: missing packages, and sudo is not installed; as root run:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
    [[ -t 0 ]] || sudo+=(-n)
  fi
  echo "installing: ${missing[*]}"
  # sudo drops the caller's environment, so the frontend is set on its far
  # side; the lock timeout waits for an upgrade a fresh machine may be running.
  if ! { "${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"; }; then
    echo "$script_name: cannot install ${missing[*]}" >&2
    return 1
  fi
}

# Configures a preset (quietly) and builds the given targets of it, showing
# the build's output only when it fails.
build_preset() {
  local preset=$1 log
  shift
  log=$(mktemp)
  if ! { cmake --preset "$preset" &&
    cmake --build --preset "$preset" -j "$jobs" "$@"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}
