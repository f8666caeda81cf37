#!/usr/bin/env bash
# Benchmarks: figures, not pass/fail. Run after `make build`.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== serving embedded assets vs a plain Brotli decode"
build/config/asset_bench --benchmark_min_time=0.5

echo "== shell start to splash page on screen"
xvfb_pid=""
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r display_number <"$fifo"; rm -f "$fifo"
DISPLAY=":$display_number" build/shell/startup_bench build/bin/vellmoor 7
kill "$xvfb_pid"; xvfb_pid=""

echo "== start and memory beside virt-manager (test connection, same Xvfb and session bus)"
shell/bench/side_by_side.sh build 3

echo "== host API: GET /api/vms with 500 generated domains, under load from wrk"
host_api/bench/vms_latency.sh build/bin/ambrel-onprem-host-api

echo "== host API: the console's files (bytes on the wire, memory after many spellings of one path)"
host_api/bench/static_pages.sh build/bin/ambrel-onprem-host-api || echo "(static pages benchmark failed)"

echo "== host API: a normal GET while 600 slow connections are held"
host_api/bench/slow_clients.sh build/bin/ambrel-onprem-host-api build/host_api/slow_clients || echo "(slow clients benchmark failed)"

echo "== host API: a 1 MiB security media file, whole and by range, against cat"
host_api/bench/media_serving.sh build/bin/ambrel-onprem-host-api || echo "(media serving benchmark failed)"

echo "== console: the fleet dashboard (first tiles, bytes of a cold load, re-render after a refresh)"
(cd webui && node scripts/fleet-bench.mjs ../build/bin/ambrel-onprem-host-api)

echo "== console: keystroke to echo through the console WebSocket (demo console, QEMU guest)"
host_api/bench/console_echo.sh build

echo "== detail page: navigation to the \"7d\" chart drawn"
webui/scripts/chart-bench.sh build/bin/ambrel-onprem-host-api
