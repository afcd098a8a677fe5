#!/usr/bin/env bash
# Installs what the build, the tests and the app need on Debian 12; a second run only checks.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev libocct-visualization-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libzstd-dev libsodium-dev libcurl4-openssl-dev
  libcpp-httplib-dev libasio-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev
  nodejs npm
  xvfb xauth chromium fonts-dejavu-core
  qpdf poppler-utils python3-ezdxf librsvg2-bin
)

missing=()
for p in "${PKGS[@]}"; do
  # Node.js may come from elsewhere than Debian (a newer build on PATH): then it is not needed from apt.
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Vite and Vitest need Node.js 20.19 or later; Debian 12's own nodejs (18) is too old: say so plainly.
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "setup: Node.js $(node --version) is too old; the front end's build needs 20.19 or later" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.korvel-lock-stamp
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  echo "$want" > "$stamp"
fi
