#!/bin/sh
# Runs every benchmark program of a bench build and checks that each one exits with 0.
#   scripts/run_benches.sh [build folder] [arguments for every program]
# The build folder defaults to build/bench; the arguments (for example a benchmark filter or
# --benchmark_min_time=0.01 for a quick pass) are handed to every program. Programs run
# offscreen unless QT_QPA_PLATFORM says otherwise. Ends with 1 when any program failed, naming it.
set -u
build=${1:-build/bench}
[ $# -gt 0 ] && shift
folder="$build/bench"
if [ ! -d "$folder" ]; then
  echo "run_benches: no $folder (configure with -DTF_BUILD_BENCH=ON and build first)" >&2
  exit 2
fi
: "${QT_QPA_PLATFORM:=offscreen}"
export QT_QPA_PLATFORM
failed=""
count=0
for program in "$folder"/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  # The floor programs are started by the benchmarks themselves.
  [ "$name" = bench_qt_floor ] && continue
  count=$((count + 1))
  echo "== $name"
  "$program" "$@"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "run_benches: $name ended with $status" >&2
    failed="$failed $name"
  fi
done
if [ "$count" -eq 0 ]; then
  echo "run_benches: no benchmark programs in $folder" >&2
  exit 2
fi
if [ -n "$failed" ]; then
  echo "run_benches: failed:$failed" >&2
  exit 1
fi
echo "run_benches: all $count programs ended with 0"
