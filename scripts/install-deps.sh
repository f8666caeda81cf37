#!/usr/bin/env bash
# Installs the Debian packages the build and the suites need, and only those
# that are missing, so that a warm machine pays nothing for this step.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libdbusmenu-glib-dev
  libboost1.81-dev libvirt-dev libsqlite3-dev libxml2-dev
  libbrotli-dev zlib1g-dev libcurl4-openssl-dev libpng-dev libsodium-dev
  # The security sandbox draws its camera frames as JPEG.
  libjpeg62-turbo-dev
  # The updater's suite: keys and signatures, a throw-away CA, a TLS feed.
  minisign openssl libssl-dev
  nlohmann-json3-dev
  # The host API's credentials: the Secret Service client, and for its suite
  # a keyring daemon on a private session bus (gdbus waits for it).
  libsecret-1-dev gnome-keyring dbus-daemon dbus-bin libglib2.0-bin
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool
  # The tray suite: a private session bus, a StatusNotifier watcher on it,
  # and gdbus to read the menus it holds.
  dbus-daemon haskell-status-notifier-item-utils libglib2.0-bin
  wrk curl
  # The real-hypervisor suite: libvirt with QEMU, and what its guest is built from.
  libvirt-daemon-system libvirt-clients qemu-system-x86 qemu-utils busybox-static cpio
  # Clones' cloud-init seeds (the host API makes them with genisoimage).
  genisoimage
  chromium
  fonts-dejavu-core
  # The Debian package: dependencies from the libraries the programs link
  # (dpkg-shlibdeps, which CPack runs on what `file` calls ELF), and the
  # checks the distribution runs on it.
  dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# Node.js is normally already on the machine (20.x). Debian's own package is
# only a fallback for a bare machine.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi

echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
