#!/usr/bin/env bash
# Measures how long every test takes and how many memory pages it first touches, and writes the
# table the test processes are packed from (cmake/test_times.txt, scripts/test_shards.py): runs
# ./test.sh on two processors, as CI does (the sanitizer build, two processes at a time), and
# reads the reports it leaves (each test's report carries its page faults). What a page fault
# costs on this machine (scripts/page_fault_cost.py) goes into the table's header, so that the
# packing counts the faults at the dear cost whatever machine measured them. Run it after tests
# were added or made slower, on a machine doing little else, and commit the table; the next
# configure packs by it.
#     scripts/measure_test_times.sh
# TF_MEASURE_KEEP_SECONDS=1: the machine is busy; take only the faults from the run and keep the
# table's seconds (faults are the work's own, seconds on a busy machine are not).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${TF_TEST_BUILD_DIR:-build/test}
cpus=${TF_MEASURE_CPUS:-0,1}
probe=$(taskset -c "$cpus" python3 scripts/page_fault_cost.py) || probe=
echo "measure_test_times.sh: ${probe:-the page fault probe failed}"
fault_us=$(sed -n 's/^page fault: \([0-9.]*\) us.*/\1/p' <<<"$probe")
taskset -c "$cpus" ./test.sh || echo "measure_test_times.sh: test.sh failed; the tests that ran are measured all the same" >&2
python3 scripts/test_shards.py measure "$build/test-results" --times cmake/test_times.txt \
    ${fault_us:+--fault-us "$fault_us"} ${TF_MEASURE_KEEP_SECONDS:+--keep-seconds} >cmake/test_times.txt.new &&
  mv cmake/test_times.txt.new cmake/test_times.txt &&
  echo "measure_test_times.sh: cmake/test_times.txt written ($(grep -vc '^#' cmake/test_times.txt) tests)"
