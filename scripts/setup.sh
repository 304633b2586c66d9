#!/usr/bin/env bash
# Installs every package the build, the tests and the demo need (Debian, non-interactive).
# Safe to run again: it only installs what is missing.
#
# It never stops, disables or restarts a service, and ends no process: the packages' daemons (Samba
# among them) are kept from starting during the install by a policy-rc.d that refuses every start,
# put in place for the install only when the machine has none of its own. The project runs its own
# domain controller on a loopback address of its choosing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc
  unixodbc-dev unixodbc tdsodbc libsqliteodbc sqlite3
  libldap-dev libsasl2-dev libsasl2-modules-gssapi-mit ldap-utils
  samba samba-ad-dc samba-dsdb-modules krb5-user winbind
  samba-ad-provision
  xchm fp-utils-3.2.2
  libgtest-dev libgmock-dev libbenchmark-dev xvfb x11-apps
  clang-14 libclang-rt-14-dev
  binutils-mingw-w64-x86-64 openssl xdg-utils
  fonts-dejavu-core
)

# The standard Debian hook that invoke-rc.d and deb-systemd-invoke ask before they start anything.
policy_rc_d="${MVX_POLICY_RC_D:-/usr/sbin/policy-rc.d}"
policy_marker='# movarex setup: no daemon starts while packages install'

missing=()
for p in "${packages[@]}"; do
  # "install ok installed", or "hold ok installed" for a package the admin holds at its version.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q ' ok installed$' || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: installing ${missing[*]} needs root or sudo" >&2; exit 1; }
  sudo=(sudo)
fi

guard_placed=0
remove_guard() {
  if ((guard_placed)) && grep -qxF "$policy_marker" "$policy_rc_d" 2>/dev/null; then
    "${sudo[@]}" rm -f "$policy_rc_d"
  fi
}
trap remove_guard EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# noclobber makes the check and the creation one step: an existing policy is never replaced.
if "${sudo[@]}" sh -c 'set -C; printf "#!/bin/sh\n%s\nexit 101\n" "$2" >"$1" && chmod 0755 "$1"' \
     sh "$policy_rc_d" "$policy_marker" 2>/dev/null; then
  guard_placed=1
elif [ ! -e "$policy_rc_d" ]; then
  echo "setup: could not put $policy_rc_d in place; nothing was installed" >&2
  exit 1
fi

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -q
# Keep every configuration file already on the machine as it is.
"${apt[@]}" install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
