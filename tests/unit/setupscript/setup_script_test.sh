#!/usr/bin/env bash
# Runs scripts/setup.sh against stub dpkg-query, apt-get, id and sudo, and checks what it decides:
# which packages it installs, that the start guard is in place during the install and gone after it
# (also when the install fails), that a policy of the machine's own is left alone, and that no
# service or process is ever touched.
set -uo pipefail
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# A PATH holding only the stubs and the few real tools the script uses, so a real sudo, apt-get or
# systemctl of this machine can never be reached.
make_path() {
  local bin="$1" tool
  mkdir -p "$bin"
  for tool in sh grep chmod rm env cat printf; do
    ln -sf "$(type -P "$tool")" "$bin/$tool"
  done
  cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
# Every package is installed unless named in $STUB_DIR/missing; a held one stays installed.
pkg="$3"
if grep -qxF "$pkg" "$STUB_DIR/missing" 2>/dev/null; then exit 1; fi
if grep -qxF "$pkg" "$STUB_DIR/held" 2>/dev/null; then printf 'hold ok installed'; else printf 'install ok installed'; fi
STUB
  cat >"$bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$STUB_DIR/calls"
if [ "$1" = install ]; then
  if [ -x "$MVX_POLICY_RC_D" ]; then "$MVX_POLICY_RC_D" smbd start; echo "guard $?" >>"$STUB_DIR/calls"
  else echo "guard absent" >>"$STUB_DIR/calls"; fi
  [ ! -e "$STUB_DIR/install-fails" ] || exit 100
fi
exit 0
STUB
  cat >"$bin/id" <<'STUB'
#!/bin/sh
cat "$STUB_DIR/uid"
STUB
  for tool in systemctl pkill killall service invoke-rc.d kill; do
    printf '#!/bin/sh\necho "%s $*" >>"$STUB_DIR/forbidden"\n' "$tool" >"$bin/$tool"
  done
  chmod +x "$bin"/*
}

# run <name> <uid> <with sudo: 0|1> <missing packages...>; leaves the output in $out and rc in $rc.
run() {
  case_name="$1"; local uid="$2" with_sudo="$3"; shift 3
  dir="$work/$case_name"
  mkdir -p "$dir/sbin"
  make_path "$dir/bin"
  if [ "$with_sudo" = 1 ]; then
    printf '#!/bin/sh\necho "sudo $*" >>"$STUB_DIR/sudo"\nexec "$@"\n' >"$dir/bin/sudo"
    chmod +x "$dir/bin/sudo"
  fi
  echo "$uid" >"$dir/uid"
  printf '%s\n' "$@" >"$dir/missing"
  : >"$dir/calls"
  policy="$dir/sbin/policy-rc.d"
  [ -z "${existing_policy:-}" ] || { printf '%s' "$existing_policy" >"$policy"; chmod 0755 "$policy"; }
  [ -z "${install_fails:-}" ] || : >"$dir/install-fails"
  [ -z "${held:-}" ] || printf '%s\n' $held >"$dir/held"
  out="$(env -i PATH="$dir/bin" STUB_DIR="$dir" MVX_POLICY_RC_D="$policy" "$BASH" "$setup" 2>&1)"
  rc=$?
}

expect_no_service_touched() {
  [ ! -s "$dir/forbidden" ] || fail "touched services or processes: $(cat "$dir/forbidden")"
}

# Everything installed (one package held): nothing runs, nothing is placed.
held="samba" run all-installed 0 0
[ "$rc" -eq 0 ] || fail "exit $rc: $out"
[ ! -s "$dir/calls" ] || fail "apt-get ran: $(cat "$dir/calls")"
[ ! -e "$policy" ] || fail "a policy-rc.d was left"
expect_no_service_touched

# Two packages missing, as root: only those install, non-interactively, behind the guard.
run two-missing 0 0 samba xchm
[ "$rc" -eq 0 ] || fail "exit $rc: $out"
grep -q '^apt-get update' "$dir/calls" || fail "no apt-get update"
install_line="$(grep '^apt-get install' "$dir/calls")"
case "$install_line" in
  *" -y "*"--force-confold"*" samba xchm [DEBIAN_FRONTEND=noninteractive]") ;;
  *) fail "install line: $install_line" ;;
esac
grep -qx 'guard 101' "$dir/calls" || fail "no start guard during the install: $(cat "$dir/calls")"
[ ! -e "$policy" ] || fail "the start guard was left behind"
expect_no_service_touched

# A failing install still takes the guard away and reports the failure.
install_fails=1 run install-fails 0 0 x11-apps
[ "$rc" -ne 0 ] || fail "a failed install reported success"
grep -qx 'guard 101' "$dir/calls" || fail "no start guard during the install"
[ ! -e "$policy" ] || fail "the start guard was left behind after a failure"
expect_no_service_touched

# A policy of the machine's own stays exactly as it was, and is not removed afterwards.
own_policy=$'#!/bin/sh\n# the admin\'s own\nexit 0\n'
existing_policy="$own_policy" run own-policy 0 0 x11-apps
[ "$rc" -eq 0 ] || fail "exit $rc: $out"
[ -e "$policy" ] && [ "$(cat "$policy"; echo x)" = "${own_policy}x" ] || fail "the machine's policy-rc.d changed"
grep -qx 'guard 0' "$dir/calls" || fail "the install did not run under the machine's own policy"
expect_no_service_touched

# Not root: the guard, the install and the clean-up all go through sudo.
run through-sudo 1000 1 tdsodbc
[ "$rc" -eq 0 ] || fail "exit $rc: $out"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' "$dir/sudo" || fail "install not through sudo"
grep -q '^sudo sh -c' "$dir/sudo" || fail "guard not placed through sudo"
grep -q '^sudo rm -f' "$dir/sudo" || fail "guard not removed through sudo"
grep -qx 'guard 101' "$dir/calls" || fail "no start guard during the install"
[ ! -e "$policy" ] || fail "the start guard was left behind"
expect_no_service_touched

# Not root and no sudo: a clear error, nothing installed, nothing placed.
run no-sudo 1000 0 tdsodbc
[ "$rc" -ne 0 ] || fail "succeeded without root"
case "$out" in *"needs root or sudo"*) ;; *) fail "message: $out" ;; esac
[ ! -s "$dir/calls" ] || fail "apt-get ran: $(cat "$dir/calls")"
[ ! -e "$policy" ] || fail "a policy-rc.d was placed"

if ((failures)); then exit 1; fi
echo "setup script: all cases passed"
