#!/bin/sh
# The demo's own run as a test: scripts/demo on an X server of its own, into a fresh folder.
# Passes when the demo ended with status 0 (every step seen in the peers' logs) and left every
# screenshot, none empty. Skipped (77) where the X tools are missing.
# usage: demo_test.sh <source dir> <build dir>
set -eu
root=$1
build=$2
for tool in Xvfb xdotool trayer import openssl openbox wmctrl xterm xclock; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 77; }
done
# The seamless road runs xrdp, whose session manager logs users on.
[ "$(id -u)" = 0 ] || { echo "needs root: the seamless road runs xrdp"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$root/scripts/demo" --headless --no-setup --build-dir "$build" --out "$out"
status=0
for shot in 01-catalogue 02-folder 03-progress 04-session 05-session-bar 06-second-app 07-log-off \
  08-logged-off sample-APP_NOTEPAD sample-APP_TERMINAL sample-APP_WRITER sample-APP_SHEET sample-APP_CALC \
  seamless-01-catalogue seamless-terminal; do
  [ -s "$out/$shot.png" ] || { echo "screenshot $shot.png is missing or empty"; status=1; }
done
grep -q " Terminal$" "$out/seamless-windows.txt" || { echo "wmctrl -l did not list the remote terminal"; status=1; }
exit $status
