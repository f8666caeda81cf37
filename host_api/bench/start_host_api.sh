# Sourced by the benchmarks: starts the host API in demo mode on a free
# loopback port, with a throw-away state folder, and stops it on exit.
#   start_host_api <binary> [extra arguments...]   sets $port and $api_pid

api_pid=""
api_state=""
stop_host_api() {
  [[ -n $api_pid ]] && kill "$api_pid" 2>/dev/null && wait "$api_pid" 2>/dev/null || true
  [[ -n $api_state ]] && rm -rf "$api_state"
  api_pid=""
  api_state=""
}
trap stop_host_api EXIT

start_host_api() {
  local binary=$1
  shift
  [[ -x $binary ]] || { echo "no host API binary at $binary; build first" >&2; exit 1; }
  api_state=$(mktemp -d)
  "$binary" --demo --listen 127.0.0.1:0 --state-dir "$api_state" "$@" >"$api_state/stdout" 2>"$api_state/stderr" &
  api_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$api_state/stdout")
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -n $port ]] || { echo "the API did not start:" >&2; cat "$api_state/stderr" >&2; exit 1; }
}

rss_kib() {
  awk '/VmRSS/{print $2}' "/proc/$api_pid/status"
}
