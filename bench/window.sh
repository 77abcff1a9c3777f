#!/bin/sh
# Start-up and key-to-frame latency of the window on a private Xvfb display:
# from exec to the first frame presented, and from each key event reaching
# the program to the frame that shows it, over a run of arrow keys.
#   bench/window.sh [build/linesketch] [keys] [linesketch options...]
set -eu
here=$(dirname "$0")
# A full HD desktop, where scale 4 (1280 x 960) fits.
if [ -z "${DISPLAY:-}" ] || [ "${LINESKETCH_OWN_DISPLAY:-}" != 1 ]; then
  LINESKETCH_OWN_DISPLAY=1 XVFB_SCREEN=${XVFB_SCREEN:-1920x1080x24} \
    exec "$here/../scripts/with-xvfb" "$0" "$@"
fi
binary=$(realpath "${1:-build/linesketch}")
keys=${2:-200}
[ $# -ge 2 ] && shift 2 || shift $#

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
stats="$workdir/stats"
started=$(date +%s%N)
(cd "$workdir" && LINESKETCH_FRAME_STATS="$stats" exec "$binary" "$@") &
program=$!
window=$(timeout 20 xdotool search --sync --name '^linesketch' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
i=0
while [ $i -lt "$keys" ]; do
  xdotool key Right Left
  i=$((i + 2))
done
sleep 0.3
# The most memory it has held, read before it ends.
peak_kib=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$program/status")
xdotool key Escape
wait $program
printf 'window peak memory (%s): %.1f MiB\n' "${*:-default options}" "$(echo "$peak_kib" | awk '{ print $1 / 1024 }')"
awk -v started="$started" '
  $1 == "first_frame_ns" { printf "window start-up, exec to first frame: %.1f ms\n", ($2 - started) / 1e6 }
  $1 == "keys" { keys = $2 }
  $1 == "key_to_frame_us_median" { median = $2 }
  $1 == "key_to_frame_us_p99" { p99 = $2 }
  $1 == "key_to_frame_us_max" { max = $2 }
  $1 == "key_to_ready_us_median" { ready_median = $2 }
  $1 == "key_to_ready_us_p99" { ready_p99 = $2 }
  END {
    printf "key to frame presented over %d keys: median %.0f us, p99 %.0f us, max %.0f us\n", keys, median, p99, max
    printf "key to frame ready (our own time, before the renderer): median %.0f us, p99 %.0f us\n", ready_median, ready_p99
  }
' "$stats"
