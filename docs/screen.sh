#!/bin/sh
# Makes the README's headless screenshot: the screen after docs/screen.keys,
# as --screenshot writes it (320 x 200, the screen's own colour numbers).
#   docs/screen.png
#   docs/screen.sh BUILD_DIRECTORY
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
. "$docs/picture.sh"
work_in_folder
"$build/linesketch" --headless --keys "$docs/screen.keys" --screenshot "$docs/screen.png"
echo "wrote $docs/screen.png"
