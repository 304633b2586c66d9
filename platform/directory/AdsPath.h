#pragma once
// Directory paths in the form the programs pass around:
//   LDAP://[host[:port]/]DN       an object by its distinguished name
//   LDAP://[host[:port]/]rootDSE  the server's root entry
//   LDAP://[host[:port]/]<GUID=32 hex digits>   an object by its objectGUID (byte order)
//   LDAP://host[:port]            the server's default naming context
//   GC://[host[:port]/][DN]       the same through the global catalog; "GC://" alone is the whole forest
// A '/' inside the DN is written "\/" in a path. A path without host goes to the domain controller
// of the directory settings; without port, LDAP uses the settings' port and GC the catalog port.
#include <QString>

#include <optional>

namespace platform {

class AdsPath {
public:
    enum class Provider { Ldap, GlobalCatalog };

    AdsPath() = default;
    static AdsPath ldap(const QString& dn, const QString& host = {}, int port = 0);
    static AdsPath globalCatalog(const QString& dn, const QString& host = {}, int port = 0);
    static AdsPath rootDse(const QString& host = {}, int port = 0);

    // Empty when the text is not a path of the forms above.
    static std::optional<AdsPath> parse(const QString& text);
    QString toString() const;

    Provider provider() const { return provider_; }
    bool isGlobalCatalog() const { return provider_ == Provider::GlobalCatalog; }
    const QString& host() const { return host_; }
    int port() const { return port_; }  // 0: the provider's default
    bool hasServer() const { return !host_.isEmpty(); }

    bool isRootDse() const { return rootDse_; }
    // The object's DN as the server takes it (path escapes undone); "<GUID=...>" for a GUID binding;
    // empty for rootDSE and for a path without DN.
    const QString& dn() const { return dn_; }
    bool isGuidBinding() const { return !guid_.isEmpty(); }
    const QString& guid() const { return guid_; }  // the 32 hex digits, as written

    // Another object on the same provider, host and port (how search results get their paths).
    AdsPath withDn(const QString& dn) const;

private:
    Provider provider_ = Provider::Ldap;
    QString host_;
    int port_ = 0;
    QString dn_;
    QString guid_;
    bool rootDse_ = false;
};

} // namespace platform
