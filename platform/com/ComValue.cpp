/*
 * Makes component values and converts them to text, numbers, truth values and QVariant. The type
 * tag decides which stored field counts; Booleans and the three integer types share one. Where a
 * type has no form in the target, the conversion gives a fallback such as 0, false or no text
 * instead of raising an error. The QVariant conversions call themselves for the elements of a
 * list, so nested arrays keep their shape.
 */
#include "platform/com/ComValue.h"

namespace platform {

ComValue ComValue::null()
{
    ComValue v;
    v.type_ = Type::Null;
    return v;
}

ComValue ComValue::array(QList<ComValue> elements)
{
    ComValue v;
    v.type_ = Type::Array;
    v.elements_ = std::move(elements);
    return v;
}

// An empty list gives an array of no elements, not Null.
ComValue ComValue::textArray(const QStringList& texts)
{
    QList<ComValue> elements;
    elements.reserve(texts.size());
    for (const QString& t : texts)
        elements.append(ComValue(t));
    return array(std::move(elements));
}

std::optional<QString> ComValue::toText() const
{
    switch (type_) {
    case Type::Empty:
        return QStringLiteral("");
    case Type::Boolean:
        return integer_ ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
        return QString::number(integer_);
    case Type::Double:
        // 15 significant digits hide binary rounding: 0.1 + 0.2 reads as 0.3.
        return QString::number(double_, 'g', 15);
    case Type::Text:
        return text_;
    case Type::Null:
    case Type::Object:
    case Type::Array:
        break;
    }
    return std::nullopt;
}

bool ComValue::toBool() const
{
    switch (type_) {
    case Type::Boolean:
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
        return integer_ != 0;
    case Type::Double:
        return double_ != 0;
    case Type::Text:
        // Text that is not a whole number parses as 0, so "true" and "12" are true while "yes" and
        // "0" are false.
        return text_.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text_.toLongLong() != 0;
    default:
        return false;
    }
}

qint64 ComValue::toInteger() const
{
    switch (type_) {
    case Type::Boolean:
        // True is stored as 1 but converts to -1, the value COM itself uses for true.
        return integer_ ? -1 : 0;
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
        return integer_;
    case Type::Double:
        // The fraction is cut off towards zero: -2.7 gives -2.
        return qint64(double_);
    case Type::Text:
        return text_.toLongLong();
    default:
        return 0;
    }
}

double ComValue::toDouble() const
{
    switch (type_) {
    case Type::Double:
        return double_;
    case Type::Text:
        return text_.toDouble();
    default:
        // Booleans and integers go through toInteger(), so True gives -1.0; Empty, Null, objects
        // and arrays give 0.
        return double(toInteger());
    }
}

QVariant ComValue::toVariant() const
{
    switch (type_) {
    case Type::Empty:
    case Type::Null:
    // An object reference is lost here: like Empty, it comes back from fromVariant() as Null.
    case Type::Object:
        return QVariant();
    case Type::Boolean:
        return QVariant(integer_ != 0);
    case Type::Int16:
    case Type::Int32:
        // Both widths become an int, so an Int16 comes back from fromVariant() as an Int32.
        return QVariant(int(integer_));
    case Type::Int64:
        return QVariant(qlonglong(integer_));
    case Type::Double:
        return QVariant(double_);
    case Type::Text:
        return QVariant(text_);
    case Type::Array: {
        QVariantList list;
        for (const ComValue& e : elements_)
            list.append(e.toVariant());
        return list;
    }
    }
    return QVariant();
}

ComValue ComValue::fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return null();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ComValue(value.toBool());
    case QMetaType::Short:
        return ComValue(qint16(value.toInt()));
    case QMetaType::Int:
        return ComValue(qint32(value.toInt()));
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // An unsigned int may not fit a signed 32-bit value: 3000000000 needs the 64-bit type.
        return ComValue(qint64(value.toLongLong()));
    case QMetaType::Double:
        return ComValue(value.toDouble());
    case QMetaType::QVariantList: {
        QList<ComValue> elements;
        for (const QVariant& e : value.toList())
            elements.append(fromVariant(e));
        return array(std::move(elements));
    }
    case QMetaType::QStringList:
        return textArray(value.toStringList());
    default:
        // Strings arrive here, and so does any type not listed above, kept as its text form.
        return ComValue(value.toString());
    }
}

bool ComValue::operator==(const ComValue& other) const
{
    // Nothing is converted for the comparison: an Int16 of 5 and an Int32 of 5 are different
    // values.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case Type::Empty:
    case Type::Null:
        // Two Nulls are equal here, unlike in an SQL comparison.
        return true;
    case Type::Boolean:
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
        return integer_ == other.integer_;
    case Type::Double:
        return double_ == other.double_;
    case Type::Text:
        return text_ == other.text_;
    case Type::Object:
        return object_ == other.object_;
    case Type::Array:
        return elements_ == other.elements_;
    }
    return false;
}

// The names are Visual Basic's, where Integer has 16 bits and Long has 32.
QString ComValue::typeName(Type type)
{
    switch (type) {
    case Type::Empty: return QStringLiteral("Empty");
    case Type::Null: return QStringLiteral("Null");
    case Type::Boolean: return QStringLiteral("Boolean");
    case Type::Int16: return QStringLiteral("Integer");
    case Type::Int32: return QStringLiteral("Long");
    case Type::Int64: return QStringLiteral("LongLong");
    case Type::Double: return QStringLiteral("Double");
    case Type::Text: return QStringLiteral("String");
    case Type::Object: return QStringLiteral("Object");
    case Type::Array: return QStringLiteral("Variant()");
    }
    return QString();
}

} // namespace platform
