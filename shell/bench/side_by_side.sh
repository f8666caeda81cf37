#!/usr/bin/env bash
# The shell beside virt-manager on its test connection: start and memory,
# on one private Xvfb and one private session bus, with the reference host
# API on the demo fleet behind the shell. Prints figures and ratios; never
# fails the build.
# Usage: side_by_side.sh <build folder> [runs]
set -uo pipefail
build=$1
runs=${2:-3}

if ! command -v virt-manager >/dev/null 2>&1; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "Installing virt-manager from Debian for the comparison"
  if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends virt-manager >/dev/null; then
    echo "(virt-manager could not be installed; side-by-side benchmark skipped)"
    exit 0
  fi
fi
if (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  echo "(127.0.0.1:8765 is taken; side-by-side benchmark skipped)"
  exit 0
fi

xvfb_pid="" api_pid="" state=$(mktemp -d)
cleanup() {
  [[ -n "$api_pid" ]] && kill "$api_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT

fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r display_number <"$fifo"; rm -f "$fifo"

"$build"/bin/ambrel-onprem-host-api --demo --state-dir "$state/api" 2>"$state/api.log" &
api_pid=$!
until curl -sf -o /dev/null http://127.0.0.1:8765/api/vms; do
  kill -0 "$api_pid" 2>/dev/null || { echo "(the host API did not start; side-by-side benchmark skipped)"; exit 0; }
  sleep 0.1
done

# The same environment for both: no accessibility bus, settings in memory.
DISPLAY=":$display_number" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
  dbus-run-session -- "$build"/shell/side_by_side_bench "$runs" \
    -- "$build"/bin/vellmoor \
    -- "Virtual Machine Manager" virt-manager --no-fork --connect test:///default \
  || echo "(side-by-side benchmark failed)"
exit 0
