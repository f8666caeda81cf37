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

here=$(dirname "$0")
source "$here/start_host_api.sh"
start_host_api "$binary"
"$bench" "$port" web-frontend ops demo-password --keys 200

suite=$build/host_api/tests/host_api_libvirt_tests
if [[ -x $suite ]]; then
  # The suite's own test types the keys and prints the figure; it skips with
  # one line where QEMU cannot run here.
  "$suite" --gtest_filter='RealHypervisor.EveryTypedKeystrokeIsEchoedByTheGuest' 2>&1 \
    | grep -E '^\[ timing|cannot run QEMU|SKIPPED|FAILED' || true
fi
