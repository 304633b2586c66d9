#!/usr/bin/env bash
# Brings up the demo environment and starts Movarex on it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
build="$here/build/demo"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "The demo environment (test domain, server database, registry) is not built yet; Movarex cannot start without it." >&2
exit 1
