#pragma once
// A failed database call: the number the program tests and the database's own description.
// The numbers are those the OLE DB provider raised, so callers compare against one set of codes
// whichever driver served the call.
#include <QString>
#include <QtGlobal>
#include <exception>

namespace platform {

class DbError : public std::exception {
public:
    // Errors in the command text: an unknown column, a syntax error.
    static constexpr qint32 ErrorsInCommand = qint32(0x80040E14u);
    // The table or other object named in the command does not exist.
    static constexpr qint32 NoSuchTable = qint32(0x80040E37u);
    // A value longer than its column.
    static constexpr qint32 DataOverflow = qint32(0x80040E57u);
    // A key, NOT NULL or other integrity rule refused the change.
    static constexpr qint32 IntegrityViolation = qint32(0x80040E2Fu);
    // A lock wait ended by the lock time-out (SQL Server's error 1222).
    static constexpr qint32 LockTimeout = qint32(0x80040E31u);
    // Everything else, the provider's unspecified error.
    static constexpr qint32 General = qint32(0x80004005u);
    // The connection is closed / already open.
    static constexpr qint32 ObjectClosed = 3704;
    static constexpr qint32 ObjectOpen = 3705;

    DbError(qint32 number, QString description) : number_(number), description_(std::move(description)) {}

    qint32 number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "platform::DbError"; }

private:
    qint32 number_;
    QString description_;
};

} // namespace platform
