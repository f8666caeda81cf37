#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it the way the
# distribution would: the menu entry, the AppStream metadata and lintian.
# Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

(cd "$build" && cpack -G DEB --config CPackConfig.cmake > /dev/null)
deb=$(ls -t "$build"/package/vellmoor_*.deb | head -n 1)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# Errors fail; warnings are shown for the record.
lintian --fail-on error "$deb" \
  || { echo "lintian found errors in $deb" >&2; exit 1; }
echo "$deb"
