#!/usr/bin/env bash
# How long a normal GET takes to be answered while 600 slow connections
# (an unfinished request head, then a byte every 3 s) are held: once with
# the slow connections from another address (127.0.0.2) than the GET, once
# from the same address (127.0.0.1), as a local attacker's would be, and
# once more from the same address with every slow connection the server
# closes opened again at once.
#
#   host_api/bench/slow_clients.sh [path/to/ambrel-onprem-host-api] [path/to/slow_clients]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-build/bin/ambrel-onprem-host-api}
clients=${2:-build/host_api/slow_clients}
connections=${CONNECTIONS:-600}
[[ -x $clients ]] || { echo "no slow_clients at $clients; build first" >&2; exit 1; }
source "$here/start_host_api.sh"

for run in "127.0.0.2" "127.0.0.1" "127.0.0.1 reopen"; do
  read -r source mode <<<"$run"
  start_host_api "$binary"
  "$clients" "$port" "$connections" "$source" 127.0.0.1 $mode | sed 's/^/  /'
  stop_host_api
done
