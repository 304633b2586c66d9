#!/usr/bin/env bash
# Builds the demo environment in one folder, without starting Movarex (scripts/demo.sh runs this,
# then Movarex on it; tests run it into a folder of their own):
#   - a Samba domain controller with a sample organisation (organizational units, about fifty mail
#     users, Exchange servers and mailbox stores), through scripts/testdomain, in <folder>/domain;
#   - a SQLite server database with thirty subscribers (mvx-serverdb), <folder>/ondrel.db;
#   - a registry file (MOVAREX_REGISTRY) for a voice-mail server 4.0(4) on Exchange 2000/2003, whose
#     platform settings point the database and directory layers at the two above,
#     <folder>/HKEY_LOCAL_MACHINE.reg;
#   - an Exchange program folder that ExMerge (the project's stand-in) is installed into;
#   - the subscribers written onto their directory objects (mvx-dbsync), as on an installed server,
#     so the accounts they hold carry their subscriber attributes and only free accounts are listed.
#
#   bash scripts/demo-environment.sh <folder> <program folder> [--address 127.0.0.x]
# The program folder holds mvx-serverdb, mvx-demoaccounts and mvx-dbsync. A domain that already runs in the folder
# is kept; the database is made once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

note() { echo "demo: $*" >&2; }
die() { echo "demo: $*" >&2; exit 1; }

[ $# -eq 2 ] || [ $# -eq 4 ] || die "usage: bash scripts/demo-environment.sh <folder> <program folder> [--address 127.0.0.x]"
state="$1"
bin="$2"
address=127.0.0.10
if [ $# -eq 4 ]; then
  [ "$3" = --address ] || die "unknown option $3"
  address="$4"
fi
testdomain="$here/scripts/testdomain/testdomain.sh"
domain_dir="$state/domain"
# The seed holds 35 mail users; these come on top in OU=Bulk Users.
bulk_users=15
subscribers=30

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
# subscribers first), the others to the contacts of their type. The others get objects of their own
# (mvx-demoaccounts, below).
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
  # A first start keeps the tool's defaults (Inbox merging on): the demo's account holds the Send-As
  # and Receive-As rights on the stores its subscribers use, so the start-up's rights check passes.
  if [ -n "$options" ]; then
    printf '%s\n' "$options"
  fi
} >"$tmp"
mv "$tmp" "$registry"

# What an installed server would have: every subscriber on an object of the directory, and its
# values on that object. Run at every start, since a domain started afresh comes back in its seeded
# state: a subscriber whose object is gone (or was never there) is bound to one in OU=Demo Subscribers.
MOVAREX_REGISTRY="$registry" "$bin/mvx-demoaccounts" --unit "OU=Demo Subscribers,$(env_value BASE_DN)" \
  --store "$(env_value STORE_A_DN)" --server "$(env_value SERVER1_DN)" >&2 ||
  die "the subscribers could not be given directory objects"
MOVAREX_REGISTRY="$registry" "$bin/mvx-dbsync" >&2 || die "the subscribers could not be written to the directory"
