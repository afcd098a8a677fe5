#!/usr/bin/env bash
# Starts the desktop program where a display exists, else the loopback host (open the URL it prints).
set -euo pipefail
exe=${1:-build/korvel}
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$exe"
fi
echo "No display found: starting the loopback host instead."
exec "$exe" --serve
