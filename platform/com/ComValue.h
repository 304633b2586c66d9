#pragma once
// A value as components pass it: Empty (never set), Null (no data), a Boolean, integers of 16, 32 and
// 64 bits, a double, a text, an object reference or an array of values. Empty, Null and an array of
// no elements are three different values.
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace platform {

// Base of every component interface. Interfaces derive from it virtually, so one object can answer
// several of them and a reference to it can be cast to each.
class ComObject {
public:
    virtual ~ComObject() = default;
};
using ComObjectPtr = std::shared_ptr<ComObject>;

class ComValue {
public:
    enum class Type { Empty, Null, Boolean, Int16, Int32, Int64, Double, Text, Object, Array };

    ComValue() = default;  // Empty
    ComValue(bool value) : type_(Type::Boolean), integer_(value ? 1 : 0) {}
    ComValue(qint16 value) : type_(Type::Int16), integer_(value) {}
    ComValue(qint32 value) : type_(Type::Int32), integer_(value) {}
    ComValue(qint64 value) : type_(Type::Int64), integer_(value) {}
    ComValue(double value) : type_(Type::Double), double_(value) {}
    // A null QString is still a text (of no characters), as a string value never is Null.
    ComValue(const QString& value) : type_(Type::Text), text_(value.isNull() ? QStringLiteral("") : value) {}
    ComValue(const char16_t* value) : ComValue(QString::fromUtf16(value)) {}
    // UTF-8 (without this a literal would become a Boolean).
    ComValue(const char* value) : ComValue(QString::fromUtf8(value)) {}
    ComValue(ComObjectPtr object) : type_(Type::Object), object_(std::move(object)) {}

    static ComValue null();
    static ComValue array(QList<ComValue> elements);
    // An array of texts.
    static ComValue textArray(const QStringList& texts);

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }
    bool isNull() const { return type_ == Type::Null; }
    bool isText() const { return type_ == Type::Text; }
    bool isObject() const { return type_ == Type::Object; }
    bool isArray() const { return type_ == Type::Array; }
    bool isInteger() const { return type_ == Type::Int16 || type_ == Type::Int32 || type_ == Type::Int64; }
    // Empty, Null and a Nothing object reference carry no data.
    bool isNothing() const { return type_ == Type::Object && !object_; }

    // The value as text the way a conversion to a string gives it: "" for Empty, the number's digits,
    // "True"/"False"; no text for Null, an object or an array.
    std::optional<QString> toText() const;
    // toText(), or "" where there is none.
    QString toString() const { return toText().value_or(QString()); }
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;
    const ComObjectPtr& object() const { return object_; }
    const QList<ComValue>& elements() const { return elements_; }

    // The value as a database parameter or a grid cell takes it: Empty and Null become a null QVariant.
    QVariant toVariant() const;
    // A null or invalid QVariant becomes Null; lists become arrays.
    static ComValue fromVariant(const QVariant& value);

    // Same type and same data; objects compare by identity.
    bool operator==(const ComValue& other) const;

    static QString typeName(Type type);

private:
    Type type_ = Type::Empty;
    qint64 integer_ = 0;
    double double_ = 0;
    QString text_;
    ComObjectPtr object_;
    QList<ComValue> elements_;
};

} // namespace platform
