#!/usr/bin/env bash
# Brings up libvirtd and virtlogd for the real-hypervisor suite when they are
# not running, and later stops only what it started, so the host is left as
# it was found. Through systemd where systemd runs the machine; otherwise
# (containers, CI) the daemons are started directly.
#
# Usage: libvirt-daemons.sh up|down STATE_FILE
#        libvirt-daemons.sh stop-libvirtd|start-libvirtd STATE_FILE
# STATE_FILE lists what "up" started, one "systemd UNIT" or "direct DAEMON"
# per line; "down" reads it and stops each. The last two commands take
# libvirtd away and bring it back, and only for a libvirtd that "up" started
# directly.
set -euo pipefail

command=${1:?usage: libvirt-daemons.sh up|down|stop-libvirtd|start-libvirtd STATE_FILE}
state=${2:?usage: libvirt-daemons.sh $command STATE_FILE}
uri=qemu:///system

systemd_runs() {
  command -v systemctl >/dev/null 2>&1 || return 1
  case $(systemctl is-system-running 2>/dev/null || true) in
    running | degraded | starting | initializing | maintenance) return 0 ;;
    *) return 1 ;;
  esac
}

pid_alive() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null
}

# The first start on a machine probes QEMU's capabilities, which takes a few
# seconds; later starts read them from libvirt's cache.
wait_for_libvirtd() {
  for _ in $(seq 600); do
    virsh -q -c "$uri" version >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "libvirt-daemons: libvirtd did not answer on $uri within 60 s" >&2
  return 1
}

# QEMU's capability probe runs with the privilege to open a root-only
# /dev/kvm, while the guests run as libvirt's QEMU user. Where that user
# cannot open /dev/kvm (a machine without udev leaves it root-only), the
# guests have no KVM, but libvirt finds KVM in its cached capabilities, not at
# run time, and probes QEMU again on every lookup: seconds for each define or
# start. The libvirtd started here is shown the machine as its guests find
# it: in the daemon's own mount namespace, /dev/kvm is an empty root-only
# file, and the guests' private /dev (which would have to carry that file
# over) is left out. Nothing outside that daemon changes.
kvm_closed_to_guests() {
  [[ -e /dev/kvm ]] || return 1
  local user
  user=$(sed -n 's/^[[:space:]]*user[[:space:]]*=[[:space:]]*"\(.*\)".*/\1/p' /etc/libvirt/qemu.conf 2>/dev/null | tail -n1)
  user=${user:-libvirt-qemu}
  id "$user" >/dev/null 2>&1 || return 1
  ! setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups test -r /dev/kvm -a -w /dev/kvm
}

start_libvirtd_without_kvm() {
  local dir
  dir=$(mktemp -d)
  : >"$dir/kvm"
  chmod 0600 "$dir/kvm"
  cp /etc/libvirt/qemu.conf "$dir/qemu.conf"
  echo 'namespaces = []' >>"$dir/qemu.conf"
  # The mounts hold the files; their names can go at once.
  unshare --mount --propagation private sh -c '
    mount --bind "$1/kvm" /dev/kvm &&
      mount --bind "$1/qemu.conf" /etc/libvirt/qemu.conf &&
      rm -rf "$1" &&
      exec libvirtd -d' sh "$dir"
}

start_direct() {
  case $1 in
    virtlogd) virtlogd -d ;;
    libvirtd)
      if kvm_closed_to_guests; then
        start_libvirtd_without_kvm
      else
        libvirtd -d
      fi
      ;;
  esac
}

# Each daemon takes a second or two to stop, so they are signalled together
# and then waited for.
signal_direct() {
  local pid
  pid=$(cat "/run/$1.pid" 2>/dev/null) || return 1
  kill "$pid" 2>/dev/null || return 1
  echo "$pid"
}

wait_gone() {
  for _ in $(seq 100); do
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "libvirt-daemons: $1 ($2) did not stop within 10 s" >&2
  return 1
}

stop_direct() {
  local pid
  pid=$(signal_direct "$1") || return 0
  wait_gone "$1" "$pid"
}

case $command in
  up)
    : >"$state"
    if systemd_runs; then
      for unit in virtlogd.socket libvirtd.service; do
        if ! systemctl is-active --quiet "$unit"; then
          systemctl start "$unit"
          echo "systemd $unit" >>"$state"
        fi
      done
    else
      for daemon in virtlogd libvirtd; do
        if ! pid_alive "/run/$daemon.pid"; then
          start_direct "$daemon"
          echo "direct $daemon" >>"$state"
        fi
      done
    fi
    wait_for_libvirtd
    ;;
  down)
    [[ -f "$state" ]] || exit 0
    mapfile -t changes < <(tac "$state")
    stopping=()
    for change in "${changes[@]}"; do
      read -r how what <<<"$change"
      case $how in
        systemd) systemctl stop "$what" ;;
        direct) pid=$(signal_direct "$what") && stopping+=("$what $pid") ;;
      esac
    done
    for daemon in "${stopping[@]}"; do
      wait_gone $daemon
    done
    rm -f "$state"
    ;;
  stop-libvirtd)
    grep -qx "direct libvirtd" "$state" || { echo "libvirt-daemons: libvirtd was not started by this suite" >&2; exit 1; }
    stop_direct libvirtd
    ;;
  start-libvirtd)
    grep -qx "direct libvirtd" "$state" || { echo "libvirt-daemons: libvirtd was not started by this suite" >&2; exit 1; }
    pid_alive /run/libvirtd.pid || start_direct libvirtd
    wait_for_libvirtd
    ;;
  *)
    echo "libvirt-daemons: unknown command $command" >&2
    exit 2
    ;;
esac
