// Components by ProgID and class id; "not installed" in each of its forms.
#include "platform/com/ComponentRegistry.h"

#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/registry/RegistryValue.h"

#include <gtest/gtest.h>

using platform::ComError;
using platform::ComponentRegistry;
namespace comcode = platform::comcode;

namespace {

// Registers one class under a ProgID and a class id before each test, then asks for it by either
// name and checks the object that comes back or the code of the error thrown. The fixture makes an
// in-memory store the platform's registry, so a test can switch a component off by writing a
// value, and takes the store away afterwards. Refused creations go through a helper that turns the
// exception into its code. The class implements only the greeting interface; the second interface
// is there to be asked for and refused.
class IGreeter : public virtual platform::ComObject {
public:
    virtual QString greet() = 0;
};
class IOther : public virtual platform::ComObject {
public:
    virtual int other() = 0;
};
class Greeter : public IGreeter {
public:
    QString greet() override { return QStringLiteral("hello"); }
};

const QString kProgId = QStringLiteral("Vendor.Greeter.1");
const QString kClassId = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");

// Gives the code of the ComError, or 0 when creation succeeds. An exception of another type is not
// caught here and fails the calling test.
qint32 failureOf(const ComponentRegistry& registry, const QString& id)
{
    try {
        registry.createObject(id);
    } catch (const ComError& e) {
        return e.code();
    }
    return 0;
}

class Components : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setRegistry(&store);
        registry.registerClass(kProgId, kClassId, [] { return std::make_shared<Greeter>(); });
    }
    // The store is a member of the fixture, so the platform's pointer to it has to be cleared
    // before the fixture is destroyed.
    void TearDown() override { platform::setRegistry(nullptr); }

    platform::MemoryRegistryStore store;
    ComponentRegistry registry;
};

} // namespace

TEST_F(Components, CreatedByProgIdOrClassIdInAnyCase)
{
    for (const QString& id : {kProgId, QStringLiteral("vendor.GREETER.1"), kClassId, kClassId.toLower()}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(registry.create<IGreeter>(id)->greet(), QStringLiteral("hello"));
    }
    // Each creation is a new instance.
    EXPECT_NE(registry.createObject(kProgId), registry.createObject(kProgId));
    EXPECT_EQ(registry.classIdOf(kProgId), kClassId);
}

TEST_F(Components, NotInstalledIsAFailureOfCreation)
{
    // A ProgID that leads to no class id and a class id that leads to no class give different
    // codes. The empty name is treated as an unknown ProgID.
    EXPECT_EQ(failureOf(registry, QStringLiteral("Vendor.Missing.1")), comcode::InvalidClassString);
    EXPECT_EQ(failureOf(registry, QStringLiteral("{00000000-0000-0000-0000-000000000001}")), comcode::ClassNotRegistered);
    EXPECT_EQ(failureOf(registry, QString()), comcode::InvalidClassString);

    // The switch belongs to the class and not to the name it was set by: off by ProgID also blocks
    // the class id, and on by class id frees the ProgID again.
    registry.setInstalled(kProgId, false);
    EXPECT_FALSE(registry.isInstalled(kClassId));
    EXPECT_EQ(failureOf(registry, kProgId), comcode::ClassNotRegistered);
    EXPECT_EQ(failureOf(registry, kClassId), comcode::ClassNotRegistered);
    registry.setInstalled(kClassId, true);
    EXPECT_NO_THROW(registry.createObject(kProgId));

    // Unregistering takes away the ProgID itself, so the code changes from ClassNotRegistered to
    // InvalidClassString.
    registry.unregisterClass(kProgId);
    EXPECT_EQ(failureOf(registry, kProgId), comcode::InvalidClassString);
}

TEST_F(Components, SwitchedOffInTheRegistryStore)
{
    const QString key = platform::platformSettingsKey(QString::fromLatin1(platform::kComponentsSettingsSection));
    bool existed = false;
    ASSERT_EQ(store.createKey(key, &existed), platform::RegStatus::Ok);
    // The value is named after the ProgID alone, yet it has to stop creation by class id as well.
    ASSERT_EQ(store.writeValue(key, kProgId, platform::RegistryValue::fromDword(0)), platform::RegStatus::Ok);
    EXPECT_EQ(failureOf(registry, kProgId), comcode::ClassNotRegistered);
    EXPECT_EQ(failureOf(registry, kClassId), comcode::ClassNotRegistered);

    // The same registry object must see the new value, so the setting cannot be read once and
    // kept.
    ASSERT_EQ(store.writeValue(key, kProgId, platform::RegistryValue::fromDword(1)), platform::RegStatus::Ok);
    EXPECT_TRUE(registry.isInstalled(kProgId));
}

TEST_F(Components, AnInterfaceTheClassLacksIsRefused)
{
    try {
        registry.create<IOther>(kProgId);
        FAIL() << "created";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), comcode::NoInterface);
        EXPECT_EQ(e.description(), QStringLiteral("No such interface supported"));
    }
}
