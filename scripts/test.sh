#!/usr/bin/env bash
# Runs every suite. Needs no display of its own: a private Xvfb serves the
# tests that open real windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r display_number <"$fifo"; rm -f "$fifo"
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
echo "Xvfb on $DISPLAY"

echo "== C++ suites"
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [[ -f webui/package.json ]]; then
  cd "$root/webui"
  echo "== console unit suites"
  npm test --silent
  if npm run | grep -q '^  test:e2e$'; then
    echo "== console browser suites"
    npm run test:e2e --silent
  fi
fi
echo "All suites passed."
