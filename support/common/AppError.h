#pragma once
// A run-time error as Movarex's procedures raise and catch it: a number and a description.
// Procedures catch it, log it in the common form and go on with their next step.
#include <QString>
#include <exception>

namespace mvx {

class AppError : public std::exception {
public:
    AppError(qint32 number, QString description) : number_(number), description_(std::move(description)) {}

    qint32 number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "mvx::AppError"; }

private:
    qint32 number_;
    QString description_;
};

// "Err.Number = <n> Err.Description = <text>": the form of every error line of the log.
inline QString errorLineText(qint32 number, const QString& description)
{
    return QStringLiteral("Err.Number = ") + QString::number(number) + QStringLiteral(" Err.Description = ") +
           description;
}

} // namespace mvx
