#!/usr/bin/env python3
"""Runs the kernel benchmarks and prints layer/direct time ratios (minimum and median of repetitions).

The minimum is the figure least disturbed by other work on the machine."""
import json
import statistics
import subprocess
import sys

binary = sys.argv[1] if len(sys.argv) > 1 else "build-bench/korvel_kernel_bench"
reps = sys.argv[2] if len(sys.argv) > 2 else "15"
out = subprocess.run(
    [binary, f"--benchmark_repetitions={reps}", "--benchmark_enable_random_interleaving=true",
     "--benchmark_min_time=0.5", "--benchmark_format=json"],
    check=True, capture_output=True, text=True).stdout
runs = json.loads(out)["benchmarks"]
for clock in ("real_time", "cpu_time"):
    times = {}
    for b in runs:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"].split("/")[0], []).append(b[clock])
    for case in sorted({n.rsplit("_", 1)[0] for n in times}):
        if case + "_Layer" not in times or case + "_Direct" not in times:
            # A benchmark without a direct twin is printed for the record.
            print(f"{case} ({clock}): min {min(times[case]):.2f} ms")
            continue
        layer, direct = times[case + "_Layer"], times[case + "_Direct"]
        print(f"{case} ({clock}, process-wide for cpu): direct min {min(direct):.2f} ms, layer min {min(layer):.2f} ms, "
              f"ratio min {min(layer) / min(direct):.3f}, "
              f"ratio median {statistics.median(layer) / statistics.median(direct):.3f}")
