#!/usr/bin/env bash
# Whether make fuzz finds known faults: each is seeded in turn into a copy
# of the tree, the fuzz preset is built there, and make fuzz runs with its
# own settings, SECONDS (60) for the fuzzer concerned and no other, from its
# seeds alone (some with the seeds that would give it away left out). A
# fault is found when that run stops with the fuzzer's report; a run that
# ends in time without one has missed it. Not part of the tests: minutes of
# work.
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

# The editor's seeds that reach a full table, left out to see the fuzzer
# get there itself.
full_tables="tests/fuzz/corpus/full-table tests/fuzz/corpus/opened-full \
tests/fuzz/corpus/pointer-fills-table tests/fuzz/corpus/long-history"

# NAME#FILE#PERL-EXPRESSION#FUZZER#SECONDS-VARIABLE#SEEDS LEFT OUT
faults=(
  "101st-segment#editor/segments.cpp#s/segment_count >= segment_capacity/segment_count > segment_capacity/#editor#FUZZ_SECONDS#"
  "101st-segment-unaided#editor/segments.cpp#s/segment_count >= segment_capacity/segment_count > segment_capacity/#editor#FUZZ_SECONDS#$full_tables"
  "pointer-rounds-up#editor/host_actions.cpp#s/\(inside \+ pitch \/ 2\) \/ pitch/(inside + pitch \/ 2 + 1) \/ pitch/#editor#FUZZ_SECONDS#"
  "undo-not-kept#editor/history.cpp#s/keeper->table_changed\(picture_text\(state.segments\),\s+round_to_int\(state.segments.segment_count\)\);//#editor#FUZZ_SECONDS#"
  "cut-sequence-dropped#hosts/terminal/terminal_keys.cpp#s/(string's last ESC is no Esc key either\.\n)\s+cut_ = true;\n\s+return;\n/\$1/#terminal_keys#TERMINAL_FUZZ_SECONDS#"
  "x-up-to-320#save/picture_reader.cpp#s/constexpr int last_x = 315;/constexpr int last_x = 320;/#picture#PICTURE_FUZZ_SECONDS#"
  "not-ours-removed#os/kept_drawings.cpp#s/\} else if \(table\) \{/} else if (table || error == EINVAL) {/#kept_recovery#KEPT_FUZZ_SECONDS#"
  "saved-not-counted#os/kept_drawings.cpp#s/unsaved_segments\(\*table, saved.value_or\(\"\"\)\)/unsaved_segments(*table, \"\")/#kept_recovery#KEPT_FUZZ_SECONDS#"
  "fifo-opened#os/kept_drawings_posix.cpp#s/S_ISREG\(status.st_mode\) \? 0/S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) ? 0/; s/O_NOFOLLOW \| O_NONBLOCK \| O_NOCTTY/O_NOFOLLOW | O_NOCTTY/#kept_recovery#KEPT_FUZZ_SECONDS#"
)
# Where make fuzz keeps each fuzzer's corpus, emptied after each run.
declare -A corpus_of=([editor]=corpus [terminal_keys]=terminal [picture]=pictures
  [kept_recovery]=kept_recovery)

echo "building the fuzzers in $copy"
make -C "$copy" fuzz FUZZERS= JOBS="$jobs" >"$copy/build.log" 2>&1 ||
  { tail -20 "$copy/build.log"; exit 1; }

missed=0
for fault in "${faults[@]}"; do
  IFS='#' read -r name file change fuzzer variable left_out <<<"$fault"
  cp "$file" "$copy/$file"
  perl -0pi -e "$change" "$copy/$file"
  if cmp -s "$file" "$copy/$file"; then
    echo "$name: the fault no longer applies to $file" >&2
    exit 1
  fi
  # The build first, so that the time is the fuzzer's alone.
  make -C "$copy" fuzz FUZZERS= JOBS="$jobs" >>"$copy/build.log" 2>&1 ||
    { tail -20 "$copy/build.log"; exit 1; }
  # The seeds left out wait outside the tree until the run is over.
  mkdir -p "$copy/left-out"
  for seed in $left_out; do
    mv "$copy/$seed" "$copy/left-out/"
  done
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
  for seed in $left_out; do
    mv "$copy/left-out/$(basename "$seed")" "$copy/$seed"
  done
  # Each run starts from the seeds alone, as the first did.
  rm -rf "${copy:?}/build-fuzz/${corpus_of[$fuzzer]}"
done
[ "$missed" -eq 0 ]
