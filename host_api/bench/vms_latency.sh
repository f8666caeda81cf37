#!/usr/bin/env bash
# Latency of GET /api/vms (or of another read, TARGET) with the demo fleet
# plus 500 generated domains, under load from a second process (wrk). Prints
# p50 and p99, the answer's size and the API's resident memory afterwards.
#
#   host_api/bench/vms_latency.sh [path/to/ambrel-onprem-host-api]
#   TARGET=/api/vms/bench-0250 host_api/bench/vms_latency.sh   # one record
#
# Tunables: DOMAINS (500), CONNECTIONS (16), THREADS (2), DURATION (15s),
# TARGET (/api/vms).
set -euo pipefail

binary=${1:-build/bin/ambrel-onprem-host-api}
domains=${DOMAINS:-500}
connections=${CONNECTIONS:-16}
threads=${THREADS:-2}
duration=${DURATION:-15s}
target=${TARGET:-/api/vms}

command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
source "$(dirname "$0")/start_host_api.sh"
start_host_api "$binary" --demo-extra-domains "$domains"

url="http://127.0.0.1:$port$target"
records=$(curl -s -H "Host: 127.0.0.1:$port" "$url" | grep -o '"uuid"' | wc -l)
bytes=$(curl -s -H "Host: 127.0.0.1:$port" "$url" | wc -c)

echo "GET $target: $records records, $bytes bytes per answer; wrk on the same $(nproc) cores"
# One connection shows the latency of a lone request; the second run keeps
# the API saturated, where latency is mostly waiting in line.
for c in 1 "$connections"; do
  t=$(( c < threads ? c : threads ))
  report=$(wrk -t"$t" -c"$c" -d"$duration" --latency -H "Host: 127.0.0.1:$port" "$url")
  p50=$(awk '/Latency Distribution/{f=1} f && $1=="50%"{print $2; exit}' <<<"$report")
  p99=$(awk '/Latency Distribution/{f=1} f && $1=="99%"{print $2; exit}' <<<"$report")
  rps=$(awk '/Requests\/sec/{print $2}' <<<"$report")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$report")
  echo "  $c connection(s), $duration: p50 $p50, p99 $p99, $rps requests/s${errors:+ ($errors)}"
done
echo "API resident memory after the runs: $(rss_kib) kB"
