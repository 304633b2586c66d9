#!/usr/bin/env bash
# Brings up the demo environment and starts Movarex on it. scripts/demo-environment.sh builds the
# environment: a Samba domain controller on 127.0.0.10 with a sample organisation, a SQLite server
# database with thirty subscribers written onto their directory objects, the registry file and the
# Exchange program folder.
# Everything lives in one folder: $MVX_DEMO_DIR, else $XDG_STATE_HOME/movarex-demo
# (~/.local/state/movarex-demo). The domain keeps running after Movarex ends, so the next start is quick.
#
#   bash scripts/demo.sh           build, bring the environment up, start Movarex
#   bash scripts/demo.sh --reset   stop the domain controller and throw the environment away
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

state="${MVX_DEMO_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/movarex-demo}"
testdomain="$here/scripts/testdomain/testdomain.sh"
domain_dir="$state/domain"

note() { echo "demo: $*" >&2; }
die() { echo "demo: $*" >&2; exit 1; }

case "${1:-}" in
  --reset)
    if [ -d "$domain_dir" ]; then
      bash "$testdomain" stop "$domain_dir" >/dev/null || true
    fi
    rm -rf "$state"
    note "the demo environment is gone ($state)"
    exit 0
    ;;
  "") ;;
  *) die "usage: bash scripts/demo.sh [--reset]" ;;
esac

bash scripts/setup.sh

build="$here/build/demo"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(movarex rightscheck_main exmerge_standin mvx-serverdb mvx-demoaccounts mvx-dbsync animation_clips)
if cmake --build "$build" --target help 2>/dev/null | grep -q '^help_file:'; then
  targets+=(help_file)
fi
cmake --build "$build" -j "${MVX_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
bin="$build/bin"

bash scripts/demo-environment.sh "$state" "$bin"
registry="$state/HKEY_LOCAL_MACHINE.reg"
env_file="$domain_dir/env"
env_value() { sed -n "s/^$1=//p" "$env_file" | head -1 | sed "s/^'\(.*\)'\$/\1/"; }
dc_address="$(env_value ADDRESS)"

export MOVAREX_REGISTRY="$registry"
export KRB5_CONFIG="$(env_value KRB5_CONFIG)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  die "no display to show Movarex on (set DISPLAY, or run under xvfb-run); the environment is up in $state"
fi

note "environment in $state; directory at $dc_address; starting Movarex"
cd "$state"
exec "$bin/movarex"
