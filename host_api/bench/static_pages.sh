#!/usr/bin/env bash
# The console's files as the host API serves them, measured with curl from
# a second process:
#  - bytes on the wire (headers and bodies) for a cold load of "/": the page
#    and every file it names (scripts, style sheets, icon, the chunks in its
#    inline payload), plus the fonts its style sheets name, asked for as
#    Chromium does over https ("gzip, deflate, br, zstd"), as Chromium and
#    the shell's WebKit do over this plain http ("gzip, deflate"), and with
#    no Accept-Encoding (what those clients got before gzip was served);
#  - the API's resident memory before and after SPELLINGS (5000)
#    percent-encoded spellings of the largest of those files, asked for
#    alternately without Accept-Encoding and with gzip (the two paths that
#    keep a copy made on first use).
#
#   host_api/bench/static_pages.sh [path/to/ambrel-onprem-host-api]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:-build/bin/ambrel-onprem-host-api}
spellings=${SPELLINGS:-5000}

command -v curl >/dev/null || { echo "curl is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
source "$here/start_host_api.sh"
start_host_api "$binary"
base="http://127.0.0.1:$port"
work=$(mktemp -d)
trap 'stop_host_api; rm -rf "$work"' EXIT

# The files a browser fetches for "/": found in the decoded page, then in
# its style sheets.
curl -s --compressed "$base/" -o "$work/index.html"
{
  grep -oE '(src|href)="/[^"]*\.[a-z0-9]+"' "$work/index.html" | sed -E 's/^(src|href)="//; s/"$//'
  # The page's own chunks are named in its inline payload, which the
  # bundler's runtime loads.
  grep -oE 'static/(chunks|css|media)/[A-Za-z0-9_./-]+\.(js|css|woff2)' "$work/index.html" | sed 's|^|/_next/|'
} | grep -v '/polyfills-' | sort -u >"$work/files" # polyfills load only in browsers without modules
for css in $(grep '\.css$' "$work/files" || true); do
  curl -s --compressed "$base$css" | grep -oE 'url\((/[^)]*)\)' | sed -E 's/^url\(//; s/\)$//' >>"$work/files" || true
done
sort -u -o "$work/files" "$work/files"

wire_bytes() { # <accept-encoding or ""> <path>: header and body bytes as received
  local args=(-s -o /dev/null -w '%{size_header} %{size_download}')
  [[ -n $1 ]] && args+=(-H "Accept-Encoding: $1")
  curl "${args[@]}" "$base$2" | awk '{print $1 + $2}'
}

echo "cold load of / ($(($(wc -l <"$work/files") + 1)) requests):"
for encoding in "gzip, deflate, br, zstd" "gzip, deflate" ""; do
  total=$(wire_bytes "$encoding" /)
  page=$total
  largest=0
  largest_path=""
  while read -r path; do
    n=$(wire_bytes "$encoding" "$path")
    total=$((total + n))
    if ((n > largest)); then largest=$n; largest_path=$path; fi
  done <"$work/files"
  label="no Accept-Encoding"
  [[ -n $encoding ]] && label="Accept-Encoding: $encoding"
  printf '  %-39s %8d bytes (the page %d, the largest file %d: %s)\n' "$label" "$total" "$page" "$largest" "$largest_path"
  [[ -z $encoding ]] && target=$largest_path
done

# Spellings: the file name's letters and digits, each either as it is or
# percent-encoded, chosen by the bits of a counter.
dir=${target%/*}
name=${target##*/}
spell() { # <counter>: sets $spelling
  local i=$1 bit=0 c hex
  spelling=""
  for ((k = 0; k < ${#name}; k++)); do
    c=${name:k:1}
    if [[ $c =~ [a-z0-9] ]] && ((bit < 20)); then
      if (((i >> bit) & 1)); then printf -v hex '%%%02X' "'$c"; spelling+=$hex; else spelling+=$c; fi
      bit=$((bit + 1))
    else
      spelling+=$c
    fi
  done
}
for ((i = 1; i <= spellings; i++)); do
  spell "$i"
  # "next" keeps one request's header off the others; curl wants a URL
  # after each one, so it goes between requests.
  ((i > 1)) && printf 'next\n'
  printf 'url = "%s%s/%s"\noutput = "/dev/null"\n' "$base" "$dir" "$spelling"
  if ((i % 2)); then printf 'header = "Accept-Encoding: gzip, deflate"\n'; fi
done >"$work/spellings.curl"
before=$(rss_kib)
curl -s -K "$work/spellings.curl"
after=$(rss_kib)
echo "resident memory: $((before / 1024)) MiB, after $spellings spellings of $target without Brotli (half of them gzip): $((after / 1024)) MiB"
