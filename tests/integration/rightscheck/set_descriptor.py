# Writes an object's security descriptor from SDDL with Samba's own library, over LDAP as the
# domain's administrator (the password comes from a file). Run with the Python that samba-tool uses.
#   set_descriptor.py --conf SMB_CONF --url ldap://ADDRESS --user NAME --password-file FILE
#                     --dn DN --sddl SDDL [--sd-flags N]
import argparse

import ldb
from samba.credentials import Credentials
from samba.dcerpc import security
from samba.ndr import ndr_pack
from samba.param import LoadParm
from samba.samdb import SamDB


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--conf", required=True)
    p.add_argument("--url", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True)
    p.add_argument("--dn", required=True)
    p.add_argument("--sddl", required=True)
    p.add_argument("--sd-flags", type=int, default=security.SECINFO_OWNER | security.SECINFO_GROUP | security.SECINFO_DACL)
    a = p.parse_args()

    lp = LoadParm()
    lp.load(a.conf)
    creds = Credentials()
    creds.guess(lp)
    creds.set_username(a.user)
    with open(a.password_file, encoding="utf-8") as f:
        creds.set_password(f.readline().rstrip("\r\n"))
    db = SamDB(url=a.url, credentials=creds, lp=lp)
    sd = security.descriptor.from_sddl(a.sddl, security.dom_sid(db.get_domain_sid()))
    msg = ldb.Message(ldb.Dn(db, a.dn))
    msg["nTSecurityDescriptor"] = ldb.MessageElement(ndr_pack(sd), ldb.FLAG_MOD_REPLACE, "nTSecurityDescriptor")
    db.modify(msg, controls=["sd_flags:1:%d" % a.sd_flags])


if __name__ == "__main__":
    main()
