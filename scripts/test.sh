#!/usr/bin/env bash
# Builds everything and runs every test: unit, window (offscreen), integration (against a Samba
# domain controller the tests start themselves) and a bounded fuzzing run of each parser.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh

jobs="$(nproc)"
build="${MVX_BUILD_DIR:-$here/build/test}"
fuzz_build="${MVX_FUZZ_BUILD_DIR:-$here/build/fuzz}"

if [ "${MVX_SKIP_FUZZ:-0}" != 1 ]; then
  cmake -S . -B "$fuzz_build" -G Ninja -DMVX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$fuzz_build" --target fuzzers -j "$jobs"
  (cd "$fuzz_build" && ctest -L fuzz -j "$jobs" --output-on-failure)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest -j "$jobs" --output-on-failure -LE fuzz "$@"
