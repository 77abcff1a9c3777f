#!/usr/bin/env bash
# Replays each fuzzer's seeds and its corpus from a fuzz build through the
# fuzzers built with clang's source-based coverage, and prints the lines
# reached of the editor, the saves, the terminal's key decoder and the key
# script reader, file by file and in all; then those of the kept drawings.
#   tests/fuzz/coverage.sh COVERAGE_BUILD FUZZ_BUILD NAME:FOLDER...
# NAME_fuzzer replays tests/fuzz/FOLDER and FUZZ_BUILD/FOLDER where it is.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 3 ] || { echo "usage: $0 COVERAGE_BUILD FUZZ_BUILD NAME:FOLDER..." >&2; exit 2; }
build=$1
corpora=$2
shift 2

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for pair in "$@"; do
  name=${pair%%:*}
  folder=${pair#*:}
  fuzzer=$build/tests/fuzz/${name}_fuzzer
  [ -x "$fuzzer" ] || continue
  inputs=("tests/fuzz/$folder")
  [ -d "$corpora/$folder" ] && inputs+=("$corpora/$folder")
  # -runs=0: every input once, nothing new.
  if ! LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" "$fuzzer" -runs=0 "${inputs[@]}" \
    >"$profiles/$name.log" 2>&1; then
    echo "${name}_fuzzer failed on its corpus; see $profiles/$name.log" >&2
    exit 1
  fi
  printf '%-24s %6d inputs\n' "${name}_fuzzer" "$(find "${inputs[@]}" -type f | wc -l)"
  objects+=(-object "$fuzzer")
done
[ ${#objects[@]} -gt 0 ] || { echo "no fuzzer built in $build" >&2; exit 1; }

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
# The first -object is the binary llvm-cov names; the rest follow it.
llvm-cov report -instr-profile="$profiles/merged.profdata" "${objects[@]:1}" \
  -show-region-summary=false -show-branch-summary=false \
  "$PWD/editor" "$PWD/save" "$PWD/hosts/terminal/terminal_keys.cpp" \
  "$PWD/hosts/headless/key_script.cpp"
# The kept drawings' recovery, which its own fuzzer reaches.
if [ -x "$build/tests/fuzz/kept_recovery_fuzzer" ]; then
  echo
  llvm-cov report -instr-profile="$profiles/merged.profdata" "${objects[@]:1}" \
    -show-region-summary=false -show-branch-summary=false \
    "$PWD/os/kept_drawings.cpp" "$PWD/os/kept_drawings_posix.cpp"
fi
