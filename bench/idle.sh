# Sourced by the idle benchmarks: what a process costs while nobody types.

# Watches process $2 for $3 seconds and prints, as "idle $1: ...", the share
# of one core it used and how often any of its threads woke (each wake-up is
# a context switch), from /proc.
measure_idle() {
  name=$1
  pid=$2
  seconds=$3
  ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
  switches() {
    cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
  }
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  woke_before=$(switches)
  sleep "$seconds"
  after=$(ticks)
  woke_after=$(switches)
  awk -v name="$name" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    -v w=$((woke_after - woke_before)) \
    'BEGIN { printf "idle %s: %.2f%% of one core, %d wake-ups over %d s\n", name, 100 * t / hz / s, w, s }'
}
