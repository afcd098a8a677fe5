#!/usr/bin/env bash
# Builds the rebuild fuzzer with the core and runs it for a bounded time. Not part of CI.
# Usage: core/fuzz/rebuild.sh [seconds] [jobs] [first seed] [time limit]
#   (default 600 s, 4 rebuilds at once, seed 1, a kernel time limit of 20 s as the worker sets it; a call
#   with no answer by the limit plus the host's grace counts as over the limit)
# Documents that crash, time out, rebuild to different bundles or give OpenCASCADE texts are kept in
# core/fuzz/rebuild-out/{crashes,timeouts,differing,texts}; rerun one with `korvel_rebuild_fuzz --one FILE`.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD:-$root/build}"
cmake -S "$root/core" -B "$build" -G Ninja > /dev/null
cmake --build "$build" --target korvel_rebuild_fuzz
"$build/korvel_rebuild_fuzz" --seconds "${1:-600}" --jobs "${2:-4}" --seed "${3:-1}" --limit "${4:-20}" \
  --out "$here/rebuild-out" 2>&1 | tee "$here/rebuild-out.log"
