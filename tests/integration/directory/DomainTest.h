#pragma once
// Shared set-up of the directory tests: a simple-bound directory, and an OU of this test process's
// own below the domain, removed with everything in it when the program ends.
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "tests/integration/common/TestDomainSettings.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "0x" << bytes.toHex().toStdString(); }
QT_END_NAMESPACE

namespace platform {
inline std::ostream& operator<<(std::ostream& os, const DirectoryStatus& s)
{
    return os << std::hex << "0x" << quint32(s.code) << std::dec << ' ' << s.message().toStdString();
}
} // namespace platform

// Simple bind as the administrator over StartTLS, or the TLS form given.
using mvxtest::adminSettings;

class DomainTest : public ::testing::Test {
protected:
    void SetUp() override;

    static const mvxtest::TestDomainEnv& domain() { return mvxtest::TestDomainEnv::get(); }
    // Bound as the administrator by a simple bind over StartTLS.
    static platform::Directory& admin();
    // An OU of this process's own below the domain, with a temporary name: created on first use.
    static QString testOu();
    // A new OU or contact below the parent; the DN it got.
    static QString addOu(const QString& parentDn, const QString& name);
    static QString addContact(const QString& parentDn, const QString& cn,
                              const QList<platform::DirectoryAttribute>& extra = {});
    static QString ldapPath(const QString& dn) { return platform::AdsPath::ldap(dn).toString(); }
};
