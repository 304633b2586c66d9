#!/usr/bin/env bash
# Brings up the demo environment and starts Movarex on it:
#   - a Samba domain controller on 127.0.0.10 with a sample organisation (organizational units,
#     about fifty mail users, Exchange servers and mailbox stores), through scripts/testdomain;
#   - a SQLite server database with thirty subscribers (mvx-serverdb);
#   - a registry file (MOVAREX_REGISTRY) for a voice-mail server 4.0(4) on Exchange 2000/2003, whose
#     platform settings point the database and directory layers at the two above;
#   - an Exchange program folder that ExMerge (the project's stand-in) is installed into.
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
address=127.0.0.10
# The seed holds 35 mail users; these come on top in OU=Bulk Users.
bulk_users=15
subscribers=30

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
targets=(movarex rightscheck_main exmerge_standin mvx-serverdb animation_clips)
if cmake --build "$build" --target help 2>/dev/null | grep -q '^help_file:'; then
  targets+=(help_file)
fi
cmake --build "$build" -j "${MVX_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
bin="$build/bin"

mkdir -p "$state"
chmod 700 "$state"

# The directory: started afresh from its seeded state unless it already runs.
bash "$testdomain" start "$domain_dir" --address "$address" --users "$bulk_users"
env_file="$domain_dir/env"
env_value() { sed -n "s/^$1=//p" "$env_file" | head -1 | sed "s/^'\(.*\)'\$/\1/"; }
dc_address="$(env_value ADDRESS)"
[ -n "$dc_address" ] || die "the test domain wrote no address into $env_file"

# The server database, made once; --reset starts it over. Its subscribers are bound to the seeded
# directory objects (fixed objectGUIDs, see scripts/testdomain/README.md), so a migration in the demo
# finds the old object to strip or delete: the Exchange subscribers to mail users (the domain's own
# subscribers first), the others to the contacts of their type. Subscribers beyond these keep made-up ids.
seed_id() { printf '%s58564D00000040800000000000%s' "$1" "$(printf '%04X' "0x$2")"; }
ids() { local kind="$1" out="" n; shift; for n in "$@"; do out="${out:+$out,}$(seed_id "$kind" "$n")"; done; echo "$out"; }
database="$state/ondrel.db"
if [ ! -f "$database" ]; then
  "$bin/mvx-serverdb" create "$database" --generation new --subscribers "$subscribers" \
    --bind "1=$(ids 01 01 02 15 03 04 05 06 07 0b 0c 11 14 16 17 18)" \
    --bind "2=$(ids 02 01 05 06)" --bind "5=$(ids 02 02)" --bind "7=$(ids 02 03)" --bind "8=$(ids 02 04)"
fi

# The Exchange program folder ExMerge is installed into.
exchange="$state/exchsrvr"
mkdir -p "$exchange/Bin"

# The registry: the server's values and the platform settings are written anew at every start (the
# domain may have moved to another address); the tool's own options are carried over.
registry="$state/HKEY_LOCAL_MACHINE.reg"
options=""
if [ -f "$registry" ]; then
  options="$(awk '/^\[/ { keep = ($0 ~ /^\[HKEY_LOCAL_MACHINE\\Software\\Telvanor\\Movarex\]$/) } keep' "$registry")"
fi
reg_text() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g'; }
tmp="$(mktemp "$state/.registry.XXXXXX")"
{
  echo 'Windows Registry Editor Version 5.00'
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Telvanor]'
  echo '"Version Number"=dword:00040000'
  echo '"Build Number"=dword:00040000'
  echo
  echo '[HKEY_LOCAL_MACHINE\SOFTWARE\Telvanor\SystemParameters\1.0]'
  echo '"QelProgID"="TlQelADSvr.TlQelAD.1"'
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Microsoft\Exchange\Setup]'
  echo "\"ExchangeServerAdmin\"=\"$(reg_text "$exchange")\""
  echo
  echo '[HKEY_LOCAL_MACHINE\SOFTWARE\Movarex Platform\Database\Default]'
  echo '"Driver"="QSQLITE"'
  echo "\"File\"=\"$(reg_text "$database")\""
  echo
  echo '[HKEY_LOCAL_MACHINE\SOFTWARE\Movarex Platform\Directory]'
  echo "\"Server\"=\"$(reg_text "$dc_address")\""
  printf '"Port"=dword:%08x\n' "$(env_value LDAP_PORT)"
  printf '"GCPort"=dword:%08x\n' "$(env_value GC_PORT)"
  echo '"TLS"="starttls"'
  echo "\"CACertFile\"=\"$(reg_text "$(env_value CA_CERT)")\""
  echo '"BindMode"="simple"'
  echo "\"BindUser\"=\"$(reg_text "$(env_value ADMIN_UPN)")\""
  echo "\"PasswordFile\"=\"$(reg_text "$(env_value ADMIN_PASSWORD_FILE)")\""
  echo '"TimeoutSeconds"=dword:00000014'
  echo
  if [ -n "$options" ]; then
    printf '%s\n' "$options"
  else
    # A first start comes up with Inbox merging off: the demo's account holds no Send-As and
    # Receive-As rights, so merging on would start with the rights-check question. Options >
    # Merge Messages turns it on and runs the check.
    echo '[HKEY_LOCAL_MACHINE\Software\Telvanor\Movarex]'
    echo '"Merge Messages"=dword:00000000'
  fi
} >"$tmp"
mv "$tmp" "$registry"

export MOVAREX_REGISTRY="$registry"
export KRB5_CONFIG="$(env_value KRB5_CONFIG)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  die "no display to show Movarex on (set DISPLAY, or run under xvfb-run); the environment is up in $state"
fi

note "environment in $state; directory at $dc_address; starting Movarex"
cd "$state"
exec "$bin/movarex"
