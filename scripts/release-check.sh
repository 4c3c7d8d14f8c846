#!/usr/bin/env bash
# The release check: runs `vantel -check-out DIR`, the program's own walk through its window (a
# sample database opened read-only, one query, the Updates dialog), waits until it writes
# DIR/ready or exits, closes its window (SIGTERM, a close request) and checks the folder.
# Without a display it runs under its own Xvfb; HOB_RENDERER and the rest of the environment
# are passed on. Exit status 0 only when the four screenshots and "ready" are in DIR.
#
# Usage: scripts/release-check.sh DIR [PROGRAM]   (PROGRAM: the vantel to check, default vantel)
set -euo pipefail
dir=${1:?usage: release-check.sh DIR [PROGRAM]}
exe=${2:-vantel}
shots=(1-connection-dialog.png 2-connection-filled.png 3-query.png 4-updates.png)

xvfb_pid= xvfb_dir= pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_dir" ]; then rm -rf "$xvfb_dir"; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/release-check-x.XXXXXX")
  exec 9>"$xvfb_dir/display"
  Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp </dev/null >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  exec 9>&-
  for _ in $(seq 300); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
  if [ ! -s "$xvfb_dir/display" ]; then
    echo "release check: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$xvfb_dir/display")"
fi

# Results of an earlier run must not pass for this one's.
mkdir -p "$dir"
rm -f "$dir/ready" "$dir/failed.png" "${shots[@]/#/$dir/}"

"$exe" -check-out "$dir" &
pid=$!
while [ ! -e "$dir/ready" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
early=1
if [ -e "$dir/ready" ]; then
  early=0
  kill -TERM "$pid" 2>/dev/null || true
fi
status=0
wait "$pid" || status=$?
pid=
if [ $early -eq 1 ]; then
  echo "release check: the program ended (status $status) before the walk was complete" >&2
  exit 1
fi
missing=0
for f in "${shots[@]}" ready; do
  if [ ! -f "$dir/$f" ]; then
    echo "release check: $dir/$f is missing" >&2
    missing=1
  fi
done
if [ $missing -ne 0 ]; then exit 1; fi
if [ $status -ne 0 ]; then
  echo "release check: the program exited with status $status when closed" >&2
  exit 1
fi
echo "release check: passed; screenshots in $dir"
