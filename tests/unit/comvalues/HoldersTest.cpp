/*
 * Checks who owns what in the holders for variants, variant arrays and interface pointers. An
 * array holder either keeps a deep copy or, when told to refer, works on the caller's own variant,
 * and assigning to it turns the second kind into the first. Refusals are thrown and compared by
 * their code, while interface queries return theirs. The pointer test uses an object that reports
 * its own destruction, so the release of the last reference can be seen.
 */
#include "rightscheck/comvalues/CInterfacePtr.h"
#include "rightscheck/comvalues/CVariant.h"
#include "rightscheck/comvalues/CVariantArray.h"
#include "ThrownCode.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Builds a one-dimensional array of string variants in the order given. The array is moved into
// the variant, so the caller receives the only copy.
Variant listOf(std::initializer_list<const char*> texts)
{
    SafeArray array = SafeArray::vector(VT_VARIANT, std::uint32_t(texts.size()));
    int i = 0;
    for (const char* t : texts)
        array.variants()[i++] = Variant::fromString(QString::fromLatin1(t));
    return Variant::fromArray(std::move(array));
}

struct IFirst : virtual IUnknown {
    virtual int first() const = 0;
};
struct ISecond : virtual IUnknown {
    virtual int second() const = 0;
};
struct IOther : virtual IUnknown {};

// The interfaces derive virtually from IUnknown, so this object has a single IUnknown part and
// converting to it is not ambiguous.
struct Both : IFirst, ISecond {
    // The flag is written by the destructor, so it has to outlive the last reference to the
    // object.
    explicit Both(bool* gone) : m_gone(gone) {}
    ~Both() override { *m_gone = true; }
    int first() const override { return 1; }
    int second() const override { return 2; }
    bool* m_gone;
};

} // namespace

TEST(Variant, EmptyNullAndEmptyArrayAreDistinct)
{
    const Variant empty;
    const Variant null = Variant::null();
    const Variant noElements = Variant::fromArray(SafeArray::vector(VT_VARIANT, 0));
    EXPECT_EQ(empty.vt(), VT_EMPTY);
    EXPECT_EQ(null.vt(), VT_NULL);
    // An array without elements still carries its array type, which is what keeps it apart from
    // Empty and Null.
    EXPECT_EQ(noElements.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_FALSE(empty == null);
    EXPECT_FALSE(empty == noElements);
    EXPECT_FALSE(null == noElements);
    EXPECT_EQ(Variant::fromBytes("\x01\x02").vt(), VT_ARRAY | VT_UI1);

    // Copies are deep.
    Variant original = listOf({"a"});
    Variant copy = original;
    copy.array()->variants()[0] = Variant::fromI4(5);
    EXPECT_EQ(original.array()->variants()[0].bstr(), QString("a"));

    CVariant held(Variant::fromI4(3));
    EXPECT_EQ(held.vt(), VT_I4);
    *held.Out() = Variant::fromString("x");
    EXPECT_EQ(held.vt(), VT_BSTR);
    // Out() clears the variant before handing out its address, so this second call has already
    // dropped the string stored through the first.
    EXPECT_TRUE(held.Out()->isEmpty());
}

TEST(CVariantArray, CopyingHolder)
{
    Variant source = listOf({"top", "MsExchMDB"});
    CVariantArray copy(source);
    EXPECT_FALSE(copy.RefersToCaller());
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy[1].bstr(), QString("MsExchMDB"));
    copy[0] = Variant::fromI4(1);
    EXPECT_EQ(source.array()->variants()[0].bstr(), QString("top"));   // the source is untouched

    // Octets are an array too, but of bytes, and are refused like the rest. A single string is not
    // wrapped into an array of one.
    for (const auto& wrong : {Variant(), Variant::null(), Variant::fromString("top"), Variant::fromBytes("ab"),
                              Variant::fromI4(1)})
        EXPECT_EQ(thrownCode([&] { CVariantArray a(wrong); }), E_INVALIDARG);

    // Index 2 is just past the end. The low 32 bits of 1 << 40 are all zero, so an index cut to 32
    // bits would wrongly reach element 0.
    for (std::int64_t index : std::initializer_list<std::int64_t>{-1, 2, std::int64_t(1) << 40})
        EXPECT_EQ(thrownCode([&] { (void)copy[index]; }), E_INVALIDARG) << index;

    // An array of two dimensions can be held, but a single index does not name an element in it
    // and is refused.
    const Variant square = Variant::fromArray(SafeArray::create(VT_VARIANT, {{2, 0}, {2, 0}}));
    CVariantArray twoDimensions(square);
    EXPECT_FALSE(twoDimensions.IsEmpty());
    EXPECT_EQ(thrownCode([&] { (void)twoDimensions[0]; }), E_INVALIDARG);
}

TEST(CVariantArray, ReferringHolderWorksOnTheCallersVariant)
{
    Variant callers = listOf({"a", "b"});
    {
        CVariantArray view(callers, CVariantArray::refer);
        EXPECT_TRUE(view.RefersToCaller());
        view[1] = Variant::fromString("changed");
        // The addresses are compared because equal content would not tell a reference from a copy.
        EXPECT_EQ(&view.Get(), &callers);
    }
    ASSERT_EQ(callers.vt(), VT_ARRAY | VT_VARIANT);   // still there after the holder went
    EXPECT_EQ(callers.array()->variants()[1].bstr(), QString("changed"));

    Variant text = Variant::fromString("x");
    EXPECT_EQ(thrownCode([&] { CVariantArray a(text, CVariantArray::refer); }), E_INVALIDARG);

    // The caller clearing its variant leaves a holder that refuses, not one that reads freed data.
    CVariantArray view(callers, CVariantArray::refer);
    callers.clear();
    // The holder goes by the state of the caller's variant now, not by its state when the holder
    // was made.
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(thrownCode([&] { (void)view[0]; }), E_INVALIDARG);
}

TEST(CVariantArray, SizedAndAssigned)
{
    CVariantArray none(0u);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetCount(), 0u);

    CVariantArray three(3u);
    EXPECT_FALSE(three.IsEmpty());
    EXPECT_TRUE(three[2].isEmpty());
    EXPECT_EQ(three.Get().array()->bounds().front().lowerBound, 0);

    Variant callers = listOf({"a"});
    CVariantArray view(callers, CVariantArray::refer);
    view = three;   // now its own copy; the caller's variant stays as it was
    EXPECT_FALSE(view.RefersToCaller());
    EXPECT_EQ(view.GetCount(), 3u);
    // The copy made by the assignment is independent of its source as well, so element 0 of the
    // other holder stays Empty.
    view[0] = Variant::fromI4(9);
    EXPECT_TRUE(three[0].isEmpty());
    EXPECT_EQ(callers.array()->variants().size(), 1u);

    // A holder that dropped its content before copying would lose all three elements here.
    view = view;
    EXPECT_EQ(view.GetCount(), 3u);

    // Assigning from a holder that has no array drops the content and throws.
    Variant gone = listOf({"a"});
    // Referring to a variant that is cleared afterwards gives a holder without an array, a state
    // the copying constructor would have refused.
    CVariantArray emptied(gone, CVariantArray::refer);
    gone.clear();
    EXPECT_EQ(thrownCode([&] { view = emptied; }), E_INVALIDARG);
    EXPECT_TRUE(view.IsEmpty());
}

TEST(CInterfacePtr, HoldsOneReferenceAndAnswersItsInterfaces)
{
    bool gone = false;
    auto object = std::make_shared<Both>(&gone);
    CInterfacePtr<IFirst> first;
    first.Assign(object);
    // One reference is the local pointer's and one the holder's. Assigning the same object again
    // must not add a third.
    EXPECT_EQ(object.use_count(), 2);
    first.Assign(object);
    EXPECT_EQ(object.use_count(), 2);

    CInterfacePtr<ISecond> second;
    EXPECT_EQ(first.QueryInterface(second), S_OK);
    EXPECT_EQ(second->second(), 2);
    CInterfacePtr<IOther> other;
    EXPECT_EQ(first.QueryInterface(other), E_NOINTERFACE);
    // A failed query leaves the target null.
    EXPECT_FALSE(other);

    CInterfacePtr<IFirst> fromVariant;
    EXPECT_EQ(QueryInterface(Variant::fromObject(object), fromVariant), S_OK);
    EXPECT_EQ(fromVariant->first(), 1);
    // The target still holds the object from the query above. The failure must release it, or the
    // destruction checked at the end would not happen.
    EXPECT_EQ(QueryInterface(Variant::fromString("x"), fromVariant), DISP_E_TYPEMISMATCH);
    EXPECT_FALSE(fromVariant);

    // After this and the release of the second holder, the first one keeps the object alive alone.
    object.reset();
    second.Release();
    EXPECT_FALSE(gone);
    first.Release();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(first);
    // On a null holder a query returns E_POINTER, while the arrow has no result to return it in
    // and throws it.
    EXPECT_EQ(first.QueryInterface(second), E_POINTER);
    EXPECT_EQ(thrownCode([&] { first->first(); }), E_POINTER);
}
