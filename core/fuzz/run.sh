#!/usr/bin/env bash
# Builds the document-reader fuzz target with clang's libFuzzer (plus ASan and UBSan) and runs it for a
# bounded time. Not part of CI. Usage: core/fuzz/run.sh [seconds] [jobs]   (default 600 s, 1 job)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-600}"
jobs="${2:-1}"
out="$here/out"
bin="$out/document_fuzz"
mkdir -p "$out/corpus" "$out/artifacts"

command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)"; exit 1; }
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/core/src" \
  "$here/document_fuzz.cpp" \
  "$root"/core/src/model/*.cpp \
  -o "$bin"

# Seed with every shared fixture document.
find "$root/fixtures/documents" -name '*.json' -exec cp {} "$out/corpus/" \;

cd "$out"  # libFuzzer writes its per-job logs into the working folder
"$bin" "$out/corpus" -dict="$here/json.dict" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=4096 -jobs="$jobs" -workers="$jobs" -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
  2>&1 | tee "$out/run.log"
echo "crashes/hangs found: $(find "$out/artifacts" -type f | wc -l)"
