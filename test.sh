#!/usr/bin/env bash
# Builds the test configuration (Debug, AddressSanitizer, UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build=${TF_TEST_BUILD_DIR:-build/test}
# The unity units first: a unit that would compile clashing sources together could change a
# program without a word from the compiler (a source the units do not name is compiled alone).
status=0
units_ok=1
python3 scripts/unity_groups.py --quick-check || { status=1; units_ok=; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTF_SANITIZE=ON -DTF_BUILD_TESTS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen
export PYTHONDONTWRITEBYTECODE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
# Ours alone whatever the umask: the program takes no settings or run folder others may write into.
chmod 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
# Tests work on copies of the fixtures: a run leaves tests/data as it found it (checked where
# this is a git checkout).
fixtures_before=
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tracked=1
  fixtures_before=$(git status --porcelain --untracked-files=all -- tests/data)
fi
root=$(pwd)
cd "$build"
# Each process writes its tests' report into test-results/; the summary adds them up and names
# every failed test (a process runs a shard of a test program's tests: CMakeLists.txt).
rm -rf test-results ctest-report.xml
# Every process has a time limit (TF_TEST_TIMEOUT in CMakeLists.txt; --timeout for any without
# one), so a test that hangs fails in minutes and is named. ctest's own report tells the summary
# which processes failed and what they printed.
ctest --output-on-failure -j "$(nproc)" --timeout 300 --output-junit "$PWD/ctest-report.xml" || status=1
mapfile -t reports < <(ctest -N | sed -n 's/^ *Test *#[0-9]*: \(tests_[^ ]*\)$/\1/p')
python3 "$root/scripts/test_summary.py" test-results --ctest-junit "$PWD/ctest-report.xml" "${reports[@]}" || status=1
if [ -z "$units_ok" ]; then
  echo "test.sh: cmake/unity_groups.cmake failed its check (the first lines of this run say why)" >&2
fi
if [ -n "${tracked:-}" ]; then
  fixtures_after=$(git -C "$root" status --porcelain --untracked-files=all -- tests/data)
  if [ "$fixtures_after" != "$fixtures_before" ]; then
    echo "test.sh: the run changed tests/data:" >&2
    diff <(printf '%s\n' "$fixtures_before") <(printf '%s\n' "$fixtures_after") >&2 || true
    exit 1
  fi
fi
exit "$status"
