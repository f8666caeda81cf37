#!/usr/bin/env bash
# Keystroke to echo through the console WebSocket, p50 and p99 over 200
# keystrokes: against the demo's simulated console, and against a real QEMU
# guest when this machine can run one (the real-hypervisor suite's guest,
# booted once for the figure).
#
#   host_api/bench/console_echo.sh [build dir]
set -euo pipefail

build=${1:-build}
binary=$build/bin/ambrel-onprem-host-api
bench=$build/host_api/console_echo_bench
[[ -x $binary && -x $bench ]] || { echo "build first: $binary and $bench are needed" >&2; exit 1; }

state=$(mktemp -d)
api_pid=""
cleanup() {
  [[ -n $api_pid ]] && kill "$api_pid" 2>/dev/null && wait "$api_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

"$binary" --demo --listen 127.0.0.1:0 --state-dir "$state/api" >"$state/out" 2>"$state/err" &
api_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$state/out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "the API did not start:" >&2; cat "$state/err" >&2; exit 1; }
"$bench" "$port" web-frontend ops demo-password --keys 200

suite=$build/host_api/tests/host_api_libvirt_tests
if [[ -x $suite ]]; then
  # The suite's own test types the keys and prints the figure; it skips with
  # one line where QEMU cannot run here.
  "$suite" --gtest_filter='RealHypervisor.EveryTypedKeystrokeIsEchoedByTheGuest' 2>&1 \
    | grep -E '^\[ timing|cannot run QEMU|SKIPPED|FAILED' || true
fi
