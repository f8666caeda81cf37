#!/usr/bin/env bash
# Installs the console's npm packages when the lock file changed and rebuilds
# the static export when any of its sources is newer than the last export.
set -euo pipefail
cd "$(dirname "$0")/../webui"

[[ -f package.json ]] || exit 0

if [[ ! -f node_modules/.vellmoor-ci-stamp || package-lock.json -nt node_modules/.vellmoor-ci-stamp ]]; then
  echo "npm ci (webui)"
  npm ci --no-audit --no-fund --loglevel=error
  touch node_modules/.vellmoor-ci-stamp
fi

stamp=out/.vellmoor-build-stamp
if [[ -f $stamp ]]; then
  newer=$(find app components lib public scripts package.json package-lock.json next.config.* tsconfig.json postcss.config.* \
            -newer "$stamp" -print -quit 2>/dev/null || true)
  [[ -z "$newer" ]] && exit 0
fi

echo "next build (webui)"
npm run build
touch "$stamp"
