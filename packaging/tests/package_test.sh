#!/usr/bin/env bash
# Builds the Debian package from a build folder into a throw-away folder,
# unpacks it into a throw-away root, and checks what an install would put
# on the machine: the files, their contents, the dependencies, and both
# programs running from where the package puts them. Touches nothing
# outside its own temporary folder.
# Usage: package_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/vellmoor_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one vellmoor_*.deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
root="$work/root"
dpkg-deb -x "$deb" "$root"

id=group.fennaworks.ambrel-onprem-host
for file in \
  usr/bin/vellmoor usr/bin/ambrel-onprem-host-api \
  usr/lib/systemd/user/ambrel-onprem-host-api.service \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/doc/vellmoor/copyright usr/share/doc/vellmoor/changelog.gz \
  usr/share/vellmoor/package-managed; do
  [[ -f "$root/$file" ]] || fail "the package lacks /$file"
done

# Each icon sits in the folder of its own size: the PNG header's width and
# height (bytes 16 to 23, big-endian).
for size in 32 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if [[ ! -f $icon ]]; then
    fail "the package lacks the ${size}x${size} icon"
    continue
  fi
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$width" == "$size" && "$height" == "$size" ]] || fail "the ${size}x${size} icon is ${width}x${height}"
done

grep -qx "ExecStart=/usr/bin/ambrel-onprem-host-api --listen 127.0.0.1:8765" "$root/usr/lib/systemd/user/ambrel-onprem-host-api.service" \
  || fail "the user unit does not start /usr/bin/ambrel-onprem-host-api: $(grep ExecStart "$root/usr/lib/systemd/user/ambrel-onprem-host-api.service")"
grep -qx "Exec=vellmoor" "$root/usr/share/applications/$id.desktop" || fail "the menu entry does not start vellmoor"

# The dependencies come from the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libvirt0 libsqlite3-0 libsodium23 libcurl4; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
version=$(dpkg-deb -f "$deb" Version)

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" > "$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }

# lintian takes a few seconds; its errors fail, its warnings do not.
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian found errors"; }

# The installed programs answer from where the package puts them, with no
# display and nothing from the build folder on their path.
shell_says=$(env -i PATH=/usr/bin:/bin "$root/usr/bin/vellmoor" --version) || fail "vellmoor --version failed"
[[ "$shell_says" == "Vellmoor $version" ]] || fail "vellmoor --version said \"$shell_says\", not \"Vellmoor $version\""
api_says=$(env -i PATH=/usr/bin:/bin "$root/usr/bin/ambrel-onprem-host-api" --version) || fail "ambrel-onprem-host-api --version failed"
[[ "$api_says" == "ambrel-onprem-host-api $version" ]] || fail "ambrel-onprem-host-api --version said \"$api_says\""

if ((failures > 0)); then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "package $deb: files, icons, unit, dependencies and both programs check out"
