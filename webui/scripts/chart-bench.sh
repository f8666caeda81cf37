#!/usr/bin/env bash
# Navigation to the detail page's "7d" chart drawn (scripts/chart-bench.mjs),
# against the host API in demo mode on a free port.
#
#   webui/scripts/chart-bench.sh [path/to/ambrel-onprem-host-api] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

binary=$(realpath "${1:-../build/bin/ambrel-onprem-host-api}")
runs=${2:-9}
[[ -x $binary ]] || { echo "no host API binary at $binary; build first" >&2; exit 1; }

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
node scripts/chart-bench.mjs "http://127.0.0.1:$port" web-frontend "$runs"
