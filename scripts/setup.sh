#!/usr/bin/env bash
# Installs every package the build, the tests and the demo need (Debian, non-interactive).
# Safe to run again: it only installs what is missing.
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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -E)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  # The Samba package starts its own daemons; the project runs its own domain controller.
  for svc in samba-ad-dc smbd nmbd winbind; do
    "${sudo[@]}" systemctl disable --now "$svc" >/dev/null 2>&1 || true
    "${sudo[@]}" pkill -x "$svc" >/dev/null 2>&1 || true
  done
fi
