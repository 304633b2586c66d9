#!/usr/bin/python3
"""Offline work on the test domain's database, done while its domain controller is stopped.

testdomain.sh calls this with Samba's own Python (the samba modules live there):
  build --conf SMB.CONF --out DIR     schema extension, seed data, test accounts, new administrator
                                      password; the password files go into DIR
  bulk --conf SMB.CONF --users N      N more mail users in OU=Bulk Users
  address --conf SMB.CONF --address A service names for the address, so Kerberos works by IP
  env --conf SMB.CONF --out FILE [KEY=VALUE...]   the env file: the given values plus the domain's
"""

import argparse
import glob
import os
import re
import secrets
import string
import sys
import time

import ldb
from samba.auth import system_session
from samba.param import LoadParm
from samba.samdb import SamDB
from samba.sd_utils import SDUtils

HERE = os.path.dirname(os.path.abspath(__file__))

SEND_AS = "ab721a54-1e2f-11d0-9819-00aa0040529b"
RECEIVE_AS = "ab721a56-1e2f-11d0-9819-00aa0040529b"
PRIMARY_LOCATION_ID = "4d565820-0000-4000-8000-000000000001"
ORG_NAME = "Movarex"
ADMIN_GROUP = "First Administrative Group"
LEGACY_RECIPIENTS = "/o=%s/ou=%s/cn=Recipients/cn=" % (ORG_NAME, ADMIN_GROUP)
LEGACY_SERVERS = "/o=%s/ou=%s/cn=Configuration/cn=Servers/cn=" % (ORG_NAME, ADMIN_GROUP)
BULK_OU = "OU=Bulk Users"

# Accounts that can log in; the rights they hold on the mailbox stores are set by seed_rights().
ACCOUNTS = [
    # key, sAMAccountName, given name, surname
    ("RIGHTS_HOLDER", "rights.holder", "Rights", "Holder"),
    ("RIGHTS_NONE", "rights.none", "Rights", "None"),
    ("RIGHTS_GRANTER", "rights.granter", "Rights", "Granter"),
]


def open_db(conf):
    lp = LoadParm()
    lp.load(conf)
    lp.set("dsdb:schema update allowed", "yes")
    return SamDB(url=lp.private_path("sam.ldb"), session_info=system_session(), lp=lp)


def names(db):
    domain = str(db.domain_dn())
    config = str(db.get_config_basedn())
    org = "CN=%s,CN=Microsoft Exchange,CN=Services,%s" % (ORG_NAME, config)
    group = "CN=%s,CN=Administrative Groups,%s" % (ADMIN_GROUP, org)
    srv1 = "CN=MAILSRV1,CN=Servers," + group
    srv2 = "CN=MAILSRV2,CN=Servers," + group
    sg1 = "CN=First Storage Group,CN=InformationStore," + srv1
    sg2 = "CN=First Storage Group,CN=InformationStore," + srv2
    return {
        "DOMAIN_DN": domain,
        "CONFIG_DN": config,
        "SCHEMA_DN": str(db.get_schema_basedn()),
        "DNS_DOMAIN": db.domain_dns_name(),
        "EXCH_ORG_DN": org,
        "ADMIN_GROUP_DN": group,
        "SERVER1_DN": srv1,
        "SERVER2_DN": srv2,
        "STORE_A_DN": "CN=Mailbox Store (MAILSRV1)," + sg1,
        "STORE_B_DN": "CN=Second Store (MAILSRV1)," + sg1,
        "STORE_C_DN": "CN=Mailbox Store (MAILSRV2)," + sg2,
        "STORE_D_DN": "CN=Restricted Store (MAILSRV2)," + sg2,
        "PRIMARY_LOCATION_ID": PRIMARY_LOCATION_ID,
        "BULK_OU_DN": "%s,%s" % (BULK_OU, domain),
    }


def substitute(text, values):
    def repl(m):
        key = m.group(1)
        if key not in values:
            raise SystemExit("unknown placeholder @%s@" % key)
        return values[key]
    return re.sub(r"@([A-Z0-9_]+)@", repl, text)


def apply_ldif_files(db, files, values):
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = substitute(f.read(), values)
        for changetype, msg in db.parse_ldif(text):
            try:
                if changetype == ldb.CHANGETYPE_MODIFY:
                    db.modify(msg)
                else:
                    # relax: the seed fixes objectGUIDs so fixtures can name objects by GUID
                    db.add(msg, controls=["relax:0"])
            except ldb.LdbError as e:
                raise SystemExit("%s: %s: %s" % (os.path.basename(path), msg.dn, e.args[1]))


def schema_update_now(db):
    db.modify_ldif("dn:\nchangetype: modify\nadd: schemaUpdateNow\nschemaUpdateNow: 1\n")


def new_password():
    # Meets the default complexity rule: upper, lower, digit and a symbol, well over 7 characters.
    alphabet = string.ascii_letters + string.digits
    body = "".join(secrets.choice(alphabet) for _ in range(24))
    return "Mv-" + body + "7a!"


def write_secret(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)  # no newline: tools such as ldapsearch -y read the file whole
    os.chmod(path, 0o600)


def sid_of(db, dn):
    res = db.search(dn, scope=ldb.SCOPE_BASE, attrs=["objectSid"])
    return str(db.schema_format_value("objectSid", res[0]["objectSid"][0]), "utf-8")


def account_dn(db, sam):
    res = db.search(db.domain_dn(), scope=ldb.SCOPE_SUBTREE,
                    expression="(sAMAccountName=%s)" % ldb.binary_encode(sam), attrs=["dn"])
    return str(res[0].dn)


def seed_accounts(db, out_dir):
    for key, sam, given, surname in ACCOUNTS:
        password = new_password()
        db.newuser(sam, password, givenname=given, surname=surname, useusernameascn=False)
        write_secret(os.path.join(out_dir, sam + ".password"), password)


def seed_rights(db, values):
    holder = sid_of(db, account_dn(db, "rights.holder"))
    granter = sid_of(db, account_dn(db, "rights.granter"))
    sd = SDUtils(db)
    grants = {
        "STORE_A_DN": ["(OA;;CR;%s;;%s)" % (SEND_AS, holder), "(OA;;CR;%s;;%s)" % (RECEIVE_AS, holder)],
        "STORE_B_DN": ["(OA;;CR;%s;;%s)" % (SEND_AS, holder)],
        "STORE_C_DN": ["(A;;RPLCLORCWD;;;%s)" % granter],
        # Each ACE goes to the front of the DACL: this leaves the deny entry first.
        "STORE_D_DN": ["(A;;RPLCLORCWD;;;%s)" % granter, "(OD;;CR;%s;;%s)" % (SEND_AS, granter)],
    }
    for store, aces in grants.items():
        for ace in aces:
            sd.dacl_add_ace(values[store], ace)


def cmd_build(args):
    db = open_db(args.conf)
    values = names(db)
    apply_ldif_files(db, sorted(glob.glob(os.path.join(HERE, "schema", "*.ldif"))), values)
    schema_update_now(db)
    # Reopen so that the new attributes and classes are known to this connection's schema.
    db = open_db(args.conf)
    db.transaction_start()
    try:
        apply_ldif_files(db, sorted(glob.glob(os.path.join(HERE, "seed", "*.ldif"))), values)
        seed_accounts(db, args.out)
        seed_rights(db, values)
    except BaseException:
        db.transaction_cancel()
        raise
    db.transaction_commit()
    # A cached template outlives the default maximum password age of 42 days.
    msg = ldb.Message(ldb.Dn(db, str(db.domain_dn())))
    msg["maxPwdAge"] = ldb.MessageElement("-9223372036854775808", ldb.FLAG_MOD_REPLACE, "maxPwdAge")
    db.modify(msg)
    # Replaces the password that provisioning made up (it goes to provisioning's log).
    password = new_password()
    db.setpassword("(sAMAccountName=Administrator)", password)
    write_secret(os.path.join(args.out, "admin.password"), password)


def cmd_bulk(args):
    db = open_db(args.conf)
    values = names(db)
    ou = values["BULK_OU_DN"]
    store = values["STORE_A_DN"]
    server = LEGACY_SERVERS + "MAILSRV1"
    dns_domain = values["DNS_DOMAIN"]
    start = time.time()
    db.add({"dn": ou, "objectClass": "organizationalUnit",
            "description": "%d generated mail users" % args.users})
    # Small transactions: every add rewrites index lists that grow with the directory, and a large
    # transaction makes that markedly slower still.
    batch = 50
    for first in range(1, args.users + 1, batch):
        db.transaction_start()
        try:
            for i in range(first, min(first + batch, args.users + 1)):
                add_bulk_user(db, i, ou, store, server, dns_domain)
        except BaseException:
            db.transaction_cancel()
            raise
        db.transaction_commit()
    print("added %d users in %.1f s" % (args.users, time.time() - start))


def add_bulk_user(db, i, ou, store, server, dns_domain):
    alias = "bulk.%06d" % i
    db.add({
        "dn": "CN=Bulk User %06d,%s" % (i, ou),
        "objectClass": "user",
        "sAMAccountName": alias,
        "userPrincipalName": "%s@%s" % (alias, dns_domain),
        "givenName": "Bulk",
        "sn": "User %06d" % i,
        "displayName": "Bulk User %06d" % i,
        "telephoneNumber": "+1 555 %06d" % i,
        "mailNickname": alias,
        "mail": "%s@%s" % (alias, dns_domain),
        "homeMDB": store,
        "legacyExchangeDN": LEGACY_RECIPIENTS + alias,
        "msExchHomeServerName": server,
    })


def cmd_address(args):
    db = open_db(args.conf)
    res = db.search(db.domain_dn(), scope=ldb.SCOPE_SUBTREE,
                    expression="(&(objectClass=computer)(primaryGroupID=516))",
                    attrs=["servicePrincipalName"])
    dc = res[0]
    have = set(str(v) for v in dc.get("servicePrincipalName", []))
    wanted = ["ldap/%s" % args.address, "host/%s" % args.address]
    missing = [s for s in wanted if s not in have]
    if missing:
        msg = ldb.Message(dc.dn)
        msg["servicePrincipalName"] = ldb.MessageElement(missing, ldb.FLAG_MOD_ADD, "servicePrincipalName")
        db.modify(msg)


SAFE = re.compile(r"^[A-Za-z0-9_./:@%+,=-]*$")


def env_line(key, value):
    if "\n" in value or "'" in value:
        raise SystemExit("value of %s cannot be written to the env file: %r" % (key, value))
    return "%s=%s\n" % (key, value if SAFE.match(value) else "'" + value + "'")


def cmd_env(args):
    db = open_db(args.conf)
    values = names(db)
    lines = []
    given = {}
    for item in args.values:
        key, _, value = item.partition("=")
        given[key] = value
        lines.append(env_line(key, value))
    lines.append(env_line("BASE_DN", values["DOMAIN_DN"]))
    lines.append(env_line("DOMAIN_SID", str(db.get_domain_sid())))
    lines.append(env_line("ADMIN_DN", account_dn(db, "Administrator")))
    if given.get("BULK_USERS", "0") != "0":
        lines.append(env_line("BULK_OU_DN", values["BULK_OU_DN"]))
    for key in ("DOMAIN_DN", "CONFIG_DN", "SCHEMA_DN", "EXCH_ORG_DN", "SERVER1_DN", "SERVER2_DN",
                "STORE_A_DN", "STORE_B_DN", "STORE_C_DN", "STORE_D_DN", "PRIMARY_LOCATION_ID"):
        lines.append(env_line(key, values[key]))
    for key, sam, _, _ in ACCOUNTS:
        dn = account_dn(db, sam)
        lines.append(env_line(key + "_DN", dn))
        lines.append(env_line(key + "_UPN", "%s@%s" % (sam, values["DNS_DOMAIN"])))
        lines.append(env_line(key + "_PRINCIPAL", "%s@%s" % (sam, values["DNS_DOMAIN"].upper())))
        lines.append(env_line(key + "_SID", sid_of(db, dn)))
        lines.append(env_line(key + "_PASSWORD_FILE", os.path.join(args.secrets, sam + ".password")))
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("# Test domain controller; written by testdomain.sh start. KEY=VALUE, shell-sourceable.\n")
        f.writelines(lines)
    os.replace(tmp, args.out)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    b = sub.add_parser("build")
    b.add_argument("--conf", required=True)
    b.add_argument("--out", required=True)
    u = sub.add_parser("bulk")
    u.add_argument("--conf", required=True)
    u.add_argument("--users", type=int, required=True)
    a = sub.add_parser("address")
    a.add_argument("--conf", required=True)
    a.add_argument("--address", required=True)
    e = sub.add_parser("env")
    e.add_argument("--conf", required=True)
    e.add_argument("--out", required=True)
    e.add_argument("--secrets", required=True)
    e.add_argument("values", nargs="*")
    args = p.parse_args()
    {"build": cmd_build, "bulk": cmd_bulk, "address": cmd_address, "env": cmd_env}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
