#!/usr/bin/env bash
# A Samba Active Directory domain controller for the integration tests and the demo.
#
#   testdomain.sh start  <dir> [--address 127.0.0.x] [--users N] [--strict-address]
#   testdomain.sh stop   <dir>
#   testdomain.sh status <dir>
#
# start provisions the domain into <dir> (from a cached template: provisioning, the schema extension
# and the seed data are built once per version of these scripts), makes a CA and a server
# certificate for the address, starts samba and waits until LDAP over TLS answers. It then writes
# <dir>/env (KEY=VALUE lines, see README.md). The address must be a loopback address; when one of
# its ports is taken by another program, the next free 127.0.0.x is used unless --strict-address is
# given. --users N adds N more mail users under OU=Bulk Users. Starting a running domain with the
# same options does nothing; each real start begins from the seeded state again.
#
# Binding the LDAP and Kerberos ports needs root (the normal case in CI).
set -euo pipefail
shopt -s inherit_errexit

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tdtool="$here/tdtool.py"

REALM=MOVAREX.TEST
DNS_DOMAIN=movarex.test
NETBIOS_DOMAIN=MOVAREX
HOST_SHORT=dc1
NETBIOS_HOST=DC1
TCP_PORTS=(389 636 3268 3269 88 464)
START_TIMEOUT=90

die() { echo "testdomain: $*" >&2; exit 1; }
note() { echo "testdomain: $*" >&2; }

# Samba's Python modules belong to the interpreter samba-tool runs with.
samba_python() {
  local tool line
  tool="$(command -v samba-tool)" || die "samba-tool not found (run scripts/setup.sh)"
  read -r line <"$tool"
  line="${line#\#!}"
  line="${line# }"
  echo "${line%% *}"
}

usage() {
  sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# ---- paths inside <dir> -------------------------------------------------------------------------

set_paths() {
  dir="$1"
  samba_root="$dir/samba"
  smb_conf="$samba_root/etc/smb.conf"
  pid_file="$dir/samba.pid"
  env_file="$dir/env"
  log_file="$samba_root/log/samba.log"
  out_file="$samba_root/log/samba.out"
  tls_dir="$dir/tls"
  krb5_conf="$dir/krb5.conf"
}

# ---- processes ----------------------------------------------------------------------------------

# True when <pid> is the samba started for this folder. Samba rewrites its command line, so it is
# recognised by its program and by its standard output, which start points at this folder's file.
is_our_samba() {
  local pid="$1" exe out
  [ -n "$pid" ] || return 1
  exe="$(readlink "/proc/$pid/exe" 2>/dev/null)" || return 1
  out="$(readlink "/proc/$pid/fd/1" 2>/dev/null)" || return 1
  [ "${exe##*/}" = samba ] && [ "$out" = "$out_file" ]
}

recorded_pid() {
  [ -f "$pid_file" ] && tr -dc '0-9' <"$pid_file" || true
}

# A samba of this folder whose pid file went missing is found by its output file.
find_our_samba() {
  local p
  for p in /proc/[0-9]*; do
    p="${p#/proc/}"
    if is_our_samba "$p" && [ "$(ps -o pgid= -p "$p" | tr -d ' ')" = "$p" ]; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

group_alive() { kill -0 -- "-$1" 2>/dev/null; }

stop_pid() {
  local pid="$1" i
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 150; i++)); do
    group_alive "$pid" || return 0
    sleep 0.2
  done
  note "samba $pid did not stop on TERM; killing its process group"
  kill -KILL -- "-$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    group_alive "$pid" || return 0
    sleep 0.2
  done
  die "samba process group $pid is still alive"
}

# ---- ports and addresses ------------------------------------------------------------------------

port_open() { timeout 2 bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null; }

address_free() {
  local p
  for p in "${TCP_PORTS[@]}"; do
    if port_open "$1" "$p"; then
      busy_port="$p"
      return 1
    fi
  done
  return 0
}

valid_loopback() {
  [[ "$1" =~ ^127\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$ ]] || return 1
  local o
  for o in "${BASH_REMATCH[@]:1}"; do ((o <= 255)) || return 1; done
  [ "$1" != 127.0.0.0 ] && [ "${BASH_REMATCH[3]}" != 255 ]
}

choose_address() {
  local want="$1" strict="$2" a last i
  busy_port=""
  if address_free "$want"; then
    echo "$want"
    return 0
  fi
  [ "$strict" = 1 ] && die "port $busy_port on $want is in use by another program"
  note "port $busy_port on $want is in use; looking for a free loopback address"
  last="${want##*.}"
  for ((i = 1; i <= 60; i++)); do
    a="${want%.*}.$(((last - 1 + i) % 253 + 2))"
    if address_free "$a"; then
      note "using $a"
      echo "$a"
      return 0
    fi
  done
  die "no free loopback address found near $want"
}

# ---- template -----------------------------------------------------------------------------------

cache_root() {
  local base="${MVX_TESTDOMAIN_CACHE:-}"
  if [ -z "$base" ]; then
    if [ -n "${XDG_CACHE_HOME:-}" ]; then base="$XDG_CACHE_HOME/movarex/testdomain"
    elif [ -n "${HOME:-}" ] && [ -d "$HOME" ]; then base="$HOME/.cache/movarex/testdomain"
    else base="${TMPDIR:-/tmp}/movarex-testdomain-$(id -u)"
    fi
  fi
  mkdir -p "$base"
  chmod 700 "$base"
  echo "$base"
}

template_key() {
  {
    cat "${BASH_SOURCE[0]}" "$tdtool" "$here"/schema/*.ldif "$here"/seed/*.ldif
    samba -V
  } | sha256sum | cut -c1-16
}

# write_smb_conf <samba root> <address> [<tls dir>]
write_smb_conf() {
  local root="$1" address="$2" tls="${3:-}"
  mkdir -p "$root/etc" "$root/run" "$root/log" "$root/cache" "$root/run/ncalrpc" "$root/bind-dns"
  {
    cat <<EOF
# Written by testdomain.sh. Only the directory services run: no file, print, DNS or RPC servers.
[global]
	netbios name = $NETBIOS_HOST
	realm = $REALM
	workgroup = $NETBIOS_DOMAIN
	server role = active directory domain controller
	server services = ldap, kdc
	interfaces = $address/8
	bind interfaces only = yes
	private dir = $root/private
	state directory = $root/state
	lock directory = $root
	cache directory = $root/cache
	pid directory = $root/run
	ncalrpc dir = $root/run/ncalrpc
	binddns dir = $root/bind-dns
	log file = $log_file_for_conf
	logging = file
	log level = 1
	max log size = 10000
	prefork children = 4
	dsdb:schema update allowed = yes
EOF
    if [ -n "$tls" ]; then
      cat <<EOF
	tls enabled = yes
	tls keyfile = $tls/server.key
	tls certfile = $tls/server.pem
	tls cafile = $tls/ca.pem
EOF
    else
      printf '\ttls enabled = no\n'
    fi
  } >"$root/etc/smb.conf"
}

build_template() {
  local target="$1" tmp py
  py="$(samba_python)"
  tmp="$(mktemp -d "$(dirname "$target")/.build.XXXXXX")"
  # Runs in ensure_template's subshell: an interrupted build leaves nothing behind.
  trap 'rm -rf "$tmp"' EXIT
  note "provisioning a new template (once per script version) in $target"
  # No --adminpass: provisioning makes one up and tdtool replaces it with a password of its own.
  if ! samba-tool domain provision --targetdir="$tmp/samba" --realm="$REALM" --domain="$NETBIOS_DOMAIN" \
      --server-role=dc --dns-backend=NONE --host-name="$HOST_SHORT" \
      --option="dsdb:schema update allowed = yes" >"$tmp/provision.log" 2>&1; then
    tail -20 "$tmp/provision.log" >&2
    rm -rf "$tmp"
    die "provisioning failed"
  fi
  rm -f "$tmp/provision.log"
  log_file_for_conf="$tmp/samba/log/samba.log" write_smb_conf "$tmp/samba" 127.0.0.1
  if ! "$py" "$tdtool" build --conf "$tmp/samba/etc/smb.conf" --out "$tmp"; then
    rm -rf "$tmp"
    die "schema extension or seed failed"
  fi
  rm -f "$tmp/samba/etc/smb.conf"
  mv "$tmp" "$target"
  trap - EXIT
}

add_bulk_template() {
  local base="$1" target="$2" users="$3" tmp py
  py="$(samba_python)"
  tmp="$(mktemp -d "$(dirname "$target")/.build.XXXXXX")"
  # Runs in ensure_template's subshell: an interrupted build leaves nothing behind.
  trap 'rm -rf "$tmp"' EXIT
  note "adding $users bulk mail users to a new template (cached for later starts)"
  cp -a "$base/." "$tmp/"
  log_file_for_conf="$tmp/samba/log/samba.log" write_smb_conf "$tmp/samba" 127.0.0.1
  if ! "$py" "$tdtool" bulk --conf "$tmp/samba/etc/smb.conf" --users "$users"; then
    rm -rf "$tmp"
    die "adding bulk users failed"
  fi
  rm -f "$tmp/samba/etc/smb.conf"
  mv "$tmp" "$target"
  trap - EXIT
}

# Prints the template folder for <users>, building what is missing under a lock.
ensure_template() {
  local users="$1" cache key base target
  cache="$(cache_root)"
  key="$(template_key)"
  base="$cache/$key"
  target="$base"
  [ "$users" -gt 0 ] && target="$cache/$key-users$users"
  # One lock per template, so a long bulk build does not hold up starts without bulk users.
  (
    flock -w 600 9 || die "timed out waiting for the template lock"
    [ -d "$base" ] || build_template "$base"
    touch "$base"
  ) 9>"$base.lock" >&2
  if [ "$target" != "$base" ]; then
    (
      flock -w 1800 9 || die "timed out waiting for the template lock"
      [ -d "$target" ] || add_bulk_template "$base" "$target" "$users"
      touch "$target"
    ) 9>"$target.lock" >&2
  fi
  # Templates of older script versions that nobody started for a week go.
  find "$cache" -mindepth 1 -maxdepth 1 ! -name "$key" ! -name "$key-*" ! -name "$key.lock" \
    ! -name start.lock -mtime +7 -exec rm -rf {} + 2>/dev/null || true
  echo "$target"
}

# ---- TLS and Kerberos ---------------------------------------------------------------------------

make_certificates() {
  local address="$1" ext
  rm -rf "$tls_dir"
  mkdir -p "$tls_dir"
  chmod 700 "$tls_dir"
  ext="$tls_dir/server.ext"
  (
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Movarex Test Domain CA" \
      -keyout "$tls_dir/ca.key" -out "$tls_dir/ca.pem" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$HOST_SHORT.$DNS_DOMAIN" \
      -keyout "$tls_dir/server.key" -out "$tls_dir/server.csr"
    cat >"$ext" <<EOF
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:$address,DNS:$HOST_SHORT.$DNS_DOMAIN,DNS:$HOST_SHORT
EOF
    openssl x509 -req -sha256 -days 825 -in "$tls_dir/server.csr" -CA "$tls_dir/ca.pem" \
      -CAkey "$tls_dir/ca.key" -CAcreateserial -extfile "$ext" -out "$tls_dir/server.pem"
  ) >/dev/null 2>"$tls_dir/openssl.log" || { cat "$tls_dir/openssl.log" >&2; die "making certificates failed"; }
  rm -f "$tls_dir/server.csr" "$ext" "$tls_dir/ca.srl" "$tls_dir/openssl.log"
  chmod 600 "$tls_dir/ca.key" "$tls_dir/server.key"
  chmod 644 "$tls_dir/ca.pem" "$tls_dir/server.pem"
}

write_krb5_conf() {
  local address="$1"
  cat >"$krb5_conf" <<EOF
# Kerberos for the test domain: export KRB5_CONFIG=$krb5_conf
# Service names are taken as written (no DNS), so ldap/$address is the LDAP service's name.
[libdefaults]
	default_realm = $REALM
	dns_lookup_realm = false
	dns_lookup_kdc = false
	rdns = false
	dns_canonicalize_hostname = false
	udp_preference_limit = 1

[realms]
	$REALM = {
		kdc = $address
		admin_server = $address
	}

[domain_realm]
	.$DNS_DOMAIN = $REALM
	$DNS_DOMAIN = $REALM
	$address = $REALM
EOF
}

# ---- LDAP probes --------------------------------------------------------------------------------

ldap_answers() {
  local address="$1"
  LDAPTLS_CACERT="$tls_dir/ca.pem" LDAPTLS_REQCERT=demand timeout 10 \
    ldapsearch -LLL -o nettimeout=5 -H "ldaps://$address:636" -x -D "Administrator@$REALM" \
    -y "$dir/admin.password" -s base -b "" defaultNamingContext >/dev/null 2>&1
}

env_value() {
  [ -f "$env_file" ] || return 0
  sed -n "s/^$1=//p" "$env_file" | head -1 | sed "s/^'\(.*\)'\$/\1/"
}

# ---- commands -----------------------------------------------------------------------------------

cmd_status() {
  local pid address
  pid="$(recorded_pid)"
  if [ -z "$pid" ]; then
    if pid="$(find_our_samba)"; then
      echo "running without a pid file: pid $pid (stop ends it)"
      return 1
    fi
    echo "stopped"
    return 3
  fi
  if ! is_our_samba "$pid"; then
    echo "stopped (stale pid file: $pid)"
    return 1
  fi
  address="$(env_value ADDRESS)"
  if [ -n "$address" ] && ldap_answers "$address"; then
    echo "running: pid $pid, address $address, env $env_file"
    return 0
  fi
  echo "not answering: pid $pid${address:+, address $address}"
  return 1
}

cmd_stop() {
  local pid stopped=0
  pid="$(recorded_pid)"
  if [ -n "$pid" ] && is_our_samba "$pid"; then
    stop_pid "$pid"
    stopped=1
  fi
  while pid="$(find_our_samba)"; do
    stop_pid "$pid"
    stopped=1
  done
  rm -f "$pid_file"
  if [ "$stopped" = 1 ]; then echo "stopped"; else echo "not running"; fi
}

cmd_start() {
  local want_address="127.0.0.11" users=0 strict=0 started address template py pid i t0 elapsed
  while [ $# -gt 0 ]; do
    case "$1" in
      --address) want_address="${2:-}"; shift 2 ;;
      --address=*) want_address="${1#*=}"; shift ;;
      --users) users="${2:-}"; shift 2 ;;
      --users=*) users="${1#*=}"; shift ;;
      --strict-address) strict=1; shift ;;
      *) usage ;;
    esac
  done
  valid_loopback "$want_address" || die "--address must be a loopback address 127.x.y.z, not '$want_address'"
  [[ "$users" =~ ^[0-9]+$ ]] || die "--users wants a number"
  users=$((10#$users))
  [ "$(id -u)" -eq 0 ] || die "the domain controller binds ports below 1024: run as root"
  command -v samba >/dev/null || die "samba not found (run scripts/setup.sh)"
  t0=$SECONDS

  if cmd_status >/dev/null 2>&1; then
    if [ "$(env_value REQUESTED_ADDRESS)" = "$want_address" ] && [ "$(env_value BULK_USERS)" = "$users" ]; then
      echo "already running at $(env_value ADDRESS); env $env_file"
      return 0
    fi
    note "running with other options; restarting"
  fi
  cmd_stop >/dev/null
  rm -f "$env_file" "$env_file.pending"

  template="$(ensure_template "$users")"
  py="$(samba_python)"

  # Choosing the address and binding it happen under one machine-wide lock, so two starts never
  # pick the same free address.
  exec 8>"$(cache_root)/start.lock"
  flock -w 600 8 || die "timed out waiting for the address lock"
  address="$(choose_address "$want_address" "$strict")"

  rm -rf "$samba_root"
  mkdir -p "$samba_root"
  cp -a "$template/samba/private" "$template/samba/state" "$samba_root/"
  (umask 077; cp "$template"/*.password "$dir/")
  chmod 600 "$dir"/*.password
  make_certificates "$address"
  write_krb5_conf "$address"
  log_file_for_conf="$log_file" write_smb_conf "$samba_root" "$address" "$tls_dir"
  "$py" "$tdtool" address --conf "$smb_conf" --address "$address" || die "setting the service names failed"

  # The env file is made while the database is still closed, and published once LDAP answers.
  "$py" "$tdtool" env --conf "$smb_conf" --out "$env_file.pending" --secrets "$dir" \
    "TESTDOMAIN_DIR=$dir" \
    "ADDRESS=$address" \
    "REQUESTED_ADDRESS=$want_address" \
    "HOST_NAME=$HOST_SHORT.$DNS_DOMAIN" \
    "NETBIOS_HOST=$NETBIOS_HOST" \
    "REALM=$REALM" \
    "DNS_DOMAIN=$DNS_DOMAIN" \
    "NETBIOS_DOMAIN=$NETBIOS_DOMAIN" \
    "LDAP_PORT=389" "LDAPS_PORT=636" "GC_PORT=3268" "GCS_PORT=3269" "KDC_PORT=88" \
    "LDAP_URI=ldap://$address:389" "LDAPS_URI=ldaps://$address:636" \
    "GC_URI=ldap://$address:3268" "GCS_URI=ldaps://$address:3269" \
    "ADMIN_UPN=Administrator@$DNS_DOMAIN" \
    "ADMIN_PRINCIPAL=Administrator@$REALM" \
    "ADMIN_NT4_NAME=$NETBIOS_DOMAIN\\Administrator" \
    "ADMIN_PASSWORD_FILE=$dir/admin.password" \
    "CA_CERT=$tls_dir/ca.pem" \
    "KRB5_CONFIG=$krb5_conf" \
    "SMB_CONF=$smb_conf" \
    "PID_FILE=$pid_file" \
    "LOG_FILE=$log_file" \
    "BULK_USERS=$users" \
    || die "writing $env_file failed"

  # setsid: samba leads its own process group, so stop can wait for all of it. Its output goes to
  # a file, never to the caller's pipes (ctest waits for those to close), and it must not inherit
  # the lock descriptors.
  setsid samba --foreground --no-process-group -s "$smb_conf" >>"$out_file" 2>&1 </dev/null 8>&- 9>&- &
  pid=$!
  echo "$pid" >"$pid_file"

  started=0
  for ((i = 0; i < START_TIMEOUT * 2; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if ldap_answers "$address"; then started=1; break; fi
    sleep 0.5
  done
  if [ "$started" = 0 ]; then
    tail -30 "$log_file" "$out_file" >&2 2>/dev/null || true
    cmd_stop >/dev/null || true
    die "samba did not answer LDAP over TLS on $address within ${START_TIMEOUT}s"
  fi
  for p in 389 3268 3269; do
    port_open "$address" "$p" || { cmd_stop >/dev/null; die "samba does not listen on $address:$p"; }
  done
  exec 8>&-
  mv "$env_file.pending" "$env_file"

  elapsed=$((SECONDS - t0))
  echo "running at $address (pid $pid, ${elapsed}s); env $env_file"
}

main() {
  [ $# -ge 2 ] || usage
  local command="$1" target="$2"
  shift 2
  case "$target" in
    /*) ;;
    *) target="$PWD/$target" ;;
  esac
  case "$target" in
    *"'"* | *$'\n'*) die "the folder name must not contain a quote or a line break" ;;
  esac
  mkdir -p "$target"
  target="$(cd "$target" && pwd)"
  chmod 700 "$target"
  set_paths "$target"

  # One command at a time per folder.
  exec 9>"$dir/.testdomain.lock"
  flock -w 900 9 || die "another testdomain.sh command on $dir did not finish"

  case "$command" in
    start) cmd_start "$@" ;;
    stop) [ $# -eq 0 ] || usage; cmd_stop ;;
    status) [ $# -eq 0 ] || usage; cmd_status ;;
    *) usage ;;
  esac
}

# On one line, so that bash has read the whole script before it runs any of it (the file may be
# replaced while a start waits for a lock).
main "$@"; exit $?
