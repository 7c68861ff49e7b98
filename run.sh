#!/usr/bin/env bash
# Builds the program (Release) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTF_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$build"; then
  echo "run.sh: the build failed (see the messages above); there is no program to start." >&2
  exit 1
fi
if [[ -x "$build/tintaframe4" ]]; then
  exec "$build/tintaframe4" "$@"
fi
echo "run.sh: the build failed: it made no program ($build/tintaframe4 is missing)." >&2
exit 1
