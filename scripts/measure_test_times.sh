#!/usr/bin/env bash
# Measures how long every test takes and writes the table the test processes are packed from
# (cmake/test_times.txt, scripts/test_shards.py): runs ./test.sh on two processors, as CI does
# (the sanitizer build, two processes at a time), and reads the reports it leaves. Run it after
# tests were added or made slower, on a machine doing little else, and commit the table; the
# next configure packs by it.
#     scripts/measure_test_times.sh
set -uo pipefail
cd "$(dirname "$0")/.."
build=${TF_TEST_BUILD_DIR:-build/test}
cpus=${TF_MEASURE_CPUS:-0,1}
taskset -c "$cpus" ./test.sh || echo "measure_test_times.sh: test.sh failed; the tests that ran are measured all the same" >&2
python3 scripts/test_shards.py measure "$build/test-results" --times cmake/test_times.txt >cmake/test_times.txt.new &&
  mv cmake/test_times.txt.new cmake/test_times.txt &&
  echo "measure_test_times.sh: cmake/test_times.txt written ($(grep -vc '^#' cmake/test_times.txt) tests)"
