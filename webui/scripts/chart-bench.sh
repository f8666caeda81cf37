#!/usr/bin/env bash
# Navigation to the detail page's "7d" chart drawn (scripts/chart-bench.mjs),
# against the host API in demo mode on a free port.
#
#   webui/scripts/chart-bench.sh [path/to/ambrel-onprem-host-api] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

binary=$(realpath "${1:-../build/bin/ambrel-onprem-host-api}")
runs=${2:-9}
source ../host_api/bench/start_host_api.sh
start_host_api "$binary"
node scripts/chart-bench.mjs "http://127.0.0.1:$port" web-frontend "$runs"
