#!/usr/bin/env bash
# Starts the reference host API on the demo fleet (unless something already
# answers on 127.0.0.1:8765) and then the desktop app in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
Vellmoor needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are unset).

Run it inside your desktop session, or under a virtual X server:

    xvfb-run -a -s "-screen 0 1920x1080x24" make run

MSG
  exit 1
fi

api_pid=""
cleanup() { [[ -n "$api_pid" ]] && kill "$api_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  echo "A host API already answers on 127.0.0.1:8765; using it."
else
  state_dir="${XDG_STATE_HOME:-$HOME/.local/state}/vellmoor-demo"
  mkdir -p "$state_dir"
  build/bin/ambrel-onprem-host-api --demo --state-dir "$state_dir" &
  api_pid=$!
fi

build/bin/vellmoor "$@"
