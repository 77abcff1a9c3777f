#!/usr/bin/env bash
# Whether make fuzz finds known faults: each is seeded in turn into a copy
# of the tree, the fuzz preset is built there, and make fuzz runs with its
# own settings, SECONDS (60) for the fuzzer concerned and no other. A fault
# is found when that run stops with the fuzzer's report; a run that ends in
# time without one has missed it. Not part of the tests: minutes of work.
#   tests/fuzz/seeded_faults.sh [SECONDS]
# JOBS (8) builds the copy; KEEP=1 leaves it, with what each run said.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${JOBS:-8}

copy=$(mktemp -d /tmp/linesketch-faults.XXXXXX)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$copy"' EXIT
# The tree as it is now, edits not yet committed included, builds left out.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"

# NAME FILE PERL-EXPRESSION FUZZER SECONDS-VARIABLE
faults=(
  "101st-segment|editor/segments.cpp|s/segment_count >= segment_capacity/segment_count > segment_capacity/|editor|FUZZ_SECONDS"
  "cut-sequence-dropped|hosts/terminal/terminal_keys.cpp|s/(string's last ESC is no Esc key either\.\n)\s+cut_ = true;\n\s+return;\n/\$1/|terminal_keys|TERMINAL_FUZZ_SECONDS"
  "x-up-to-320|save/picture_reader.cpp|s/constexpr int last_x = 315;/constexpr int last_x = 320;/|picture|PICTURE_FUZZ_SECONDS"
)

echo "building the fuzzers in $copy"
make -C "$copy" fuzz FUZZERS= JOBS="$jobs" >"$copy/build.log" 2>&1 ||
  { tail -20 "$copy/build.log"; exit 1; }

missed=0
for fault in "${faults[@]}"; do
  IFS='|' read -r name file change fuzzer variable <<<"$fault"
  cp "$file" "$copy/$file"
  perl -0pi -e "$change" "$copy/$file"
  if cmp -s "$file" "$copy/$file"; then
    echo "$name: the fault no longer applies to $file" >&2
    exit 1
  fi
  # The build first, so that the time is the fuzzer's alone.
  make -C "$copy" fuzz FUZZERS= JOBS="$jobs" >>"$copy/build.log" 2>&1 ||
    { tail -20 "$copy/build.log"; exit 1; }
  log=$copy/$name.log
  start=$EPOCHREALTIME
  status=0
  make -C "$copy" fuzz FUZZERS="$fuzzer" "$variable=$seconds" JOBS="$jobs" >"$log" 2>&1 || status=$?
  took=$(awk "BEGIN { print $EPOCHREALTIME - $start }")
  if [ "$status" -ne 0 ] && grep -q -E 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|broken rule' "$log"; then
    why=$(grep -m1 -E 'broken rule|runtime error|ERROR: AddressSanitizer|Assertion|ERROR: libFuzzer' "$log")
    printf '%-22s found in %5.1f s: %s\n' "$name" "$took" "$why"
  else
    printf '%-22s MISSED in %5.1f s (%s_fuzzer, exit %d)\n' "$name" "$took" "$fuzzer" "$status"
    missed=$((missed + 1))
  fi
  cp "$file" "$copy/$file"
done
[ "$missed" -eq 0 ]
