#pragma once
// What the CSV tests share: a run log in a temporary folder and readers of its lines, fake window
// controls, a fake directory that matches filters the way the server does, and a sample server
// database on a real SQLite file.
#include "platform/directory/DirectoryEntry.h"
#include "platform/text/Ansi.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/status/FakeStatusWindow.h"
#include "windows/csv/CsvMigrateLogic.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/picker/results/PickerResults.h"
#include "tests/common/logreader/LogLines.h"
#include "tests/unit/csv/SampleDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']'; }
QT_END_NAMESPACE

namespace csvtest {

inline const QString kDomainDn = QStringLiteral("DC=corp,DC=example");
inline const QString kHeadOffice = QStringLiteral("LDAP://OU=Head Office,DC=corp,DC=example");

using mvxtest::LogLine;

// A person as the mail-user search finds it, with every attribute a row needs.
platform::DirectoryEntry mailUser(const QString& cn, const QString& nickname, const QString& container = kHeadOffice);

// The directory of the tests: entries under paths; a search matches mailNickname with the filter
// value as the server reads it (an unescaped '*' is a wildcard, an unescaped parenthesis a bad filter).
class FakeDirectory final : public mvx::CsvDirectory {
public:
    platform::DirectoryResult<QList<platform::DirectoryEntry>> search(const platform::DirectorySearch& request) override;
    platform::DirectoryResult<QString> boundGuid(const QString& adsPath, const QStringList& attributes) override;

    QList<platform::DirectoryEntry> entries;
    QList<platform::DirectorySearch> searches;
    QStringList binds;
    qint32 searchFailure = 0;  // non-zero: every search fails with it
    std::function<void()> onSearch;  // runs at the start of every search
    qint32 bindFailure = 0;
};

class FakeControls final : public mvx::CsvFormControls {
public:
    QString csvPath() const override { return path; }
    void setCsvPath(const QString& p) override { path = p; }
    void setLoadEnabled(bool e) override { loadEnabled = e; }
    void setMigrateEnabled(bool e) override { migrateEnabled = e; }
    void setSelectAllEnabled(bool e) override { selectAllEnabled = e; }
    void setClearAllEnabled(bool e) override { clearAllEnabled = e; }
    void setHourglass(bool on) override { hourglass.append(on); }
    std::optional<QString> showOpenDialog(const mvx::OpenFileRequest& request) override
    {
        dialogs.append(request);
        return chosen;
    }

    QString path = QStringLiteral("/");
    bool loadEnabled = false;
    bool migrateEnabled = false;
    bool selectAllEnabled = false;
    bool clearAllEnabled = false;
    QList<bool> hourglass;
    std::optional<QString> chosen;
    QList<mvx::OpenFileRequest> dialogs;
};

class CsvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes the bytes as they stand (the tests choose the line breaks).
    QString writeFile(const QString& name, const QByteArray& bytes);

    // The run log written since the last mark.
    QString logText() const;
    void markLog() { logMark_ = fullLogText().size(); }
    QList<LogLine> logLines() const;
    // Texts of the lines under the tag (an empty tag: the lines written without one).
    QStringList textsUnder(const QString& tag) const;

    QTemporaryDir dir;
    mvx::ScriptedPrompt answers;

private:
    QString fullLogText() const;
    qsizetype logMark_ = 0;
};

} // namespace csvtest
