#!/bin/sh
# Makes the README's headless screenshot: the screen after docs/screen.keys,
# as --screenshot writes it (320 x 200, the screen's own colour numbers).
#   docs/screen.png
#   docs/screen.sh BUILD_DIRECTORY
set -eu
build=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/linesketch" --headless --keys "$docs/screen.keys" --screenshot "$docs/screen.png"
echo "wrote $docs/screen.png"
