# Sourced by the scripts that make the documents' pictures, each run as
#   docs/NAME.sh BUILD_DIRECTORY
# once it has set $docs to this folder. Sets $build to the build directory.
build=$(realpath "$1")

# on_own_display "$@": runs the script again on a private Xvfb display of its
# own, unless it already is; there it works in a folder of its own
# (work_in_folder) and drives a window with the window tests' functions
# (tests/support/window.sh).
on_own_display() {
  if [ "${LINESKETCH_OWN_DISPLAY:-}" != 1 ]; then
    LINESKETCH_OWN_DISPLAY=1 exec "$docs/../scripts/with-xvfb" "$0" "$@"
  fi
  support=$docs/../tests/support
  . "$support/window.sh"
  work_in_folder
}

# Works in a folder of its own, $work, which goes when the script ends.
work_in_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# write_png PPM NAME: writes the binary PPM file as docs/NAME, an RGB PNG.
write_png() {
  python3 "$docs/ppm-to-png.py" "$1" "$docs/$2"
  echo "wrote $docs/$2"
}
