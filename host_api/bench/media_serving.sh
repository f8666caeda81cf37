#!/usr/bin/env bash
# Serving a 1 MiB media file of the Security page from the demo's media
# folder: one connection asking again and again (wrk, 5 s each) for the
# whole file, for its second half ("Range: bytes=524288-") and for its first
# 64 KiB, against reading the same file with `cat` (a process per read, as
# a plain copy to /dev/null).
#
#   host_api/bench/media_serving.sh [path/to/ambrel-onprem-host-api]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-build/bin/ambrel-onprem-host-api}
seconds=${SECONDS_EACH:-5}
cats=${CATS:-500}

command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
source "$here/start_host_api.sh"
start_host_api "$binary"

# A file of the size asked for, where the sandbox keeps its event media.
folder="$api_state/security/media/bench/bench-1"
mkdir -p "$folder"
head -c 1048576 /dev/urandom >"$folder/clip.wav"
url="http://127.0.0.1:$port/api/security/media/bench/bench-1/clip.wav"
[[ $(curl -s -o /dev/null -w '%{http_code}' "$url") == 200 ]] || { echo "the media file is not served" >&2; exit 1; }

measure() {
  local label=$1
  shift
  local out
  out=$(wrk -t1 -c1 -d"${seconds}s" --latency "$@" "$url")
  local rps mb p50 p99
  rps=$(awk '/Requests\/sec/{print $2}' <<<"$out")
  mb=$(awk '/Transfer\/sec/{print $2}' <<<"$out")
  p50=$(awk '$1=="50%"{print $2}' <<<"$out")
  p99=$(awk '$1=="99%"{print $2}' <<<"$out")
  printf '%-34s %10s req/s %12s/s  p50 %8s  p99 %8s\n' "$label" "$rps" "$mb" "$p50" "$p99"
}

measure "whole file (200, 1 MiB)"
measure "second half (206, 512 KiB)" -H "Range: bytes=524288-"
measure "first 64 KiB (206)" -H "Range: bytes=0-65535"

start=$(date +%s%N)
for _ in $(seq 1 "$cats"); do cat "$folder/clip.wav" >/dev/null; done
end=$(date +%s%N)
awk -v n="$cats" -v ns="$((end - start))" 'BEGIN {
  per = ns / n / 1e6
  printf "%-34s %10.2f reads/s %9.1f MiB/s  %.3f ms per read\n", "cat of the same file", 1000 / per, 1000 / per, per
}'
