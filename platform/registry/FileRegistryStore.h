#pragma once
// The registry store kept in one ".reg" text file for the local machine hive. The file is read
// again for every operation, because another process (Vesk, a second tool, an editor) may change
// it. A change is saved under a lock, to a temporary file that then replaces the old one, so a
// reader sees the old or the new file whole and a failed save leaves the old file as it was.
#include "platform/registry/RegistryStore.h"

#include <QByteArray>
#include <QString>

namespace platform {

// MOVAREX_REGISTRY when set, else $XDG_DATA_HOME/movarex/HKEY_LOCAL_MACHINE.reg
// (XDG_DATA_HOME defaults to ~/.local/share).
QString defaultRegistryPath();

class FileRegistryStore : public HiveRegistryStore {
public:
    // Without a path the store follows defaultRegistryPath() at every operation.
    FileRegistryStore() = default;
    explicit FileRegistryStore(QString path) : path_(std::move(path)) {}

    QString path() const;
    QString location() const override;
    QString unreadableReason() override;

protected:
    RegStatus inspect(const std::function<RegStatus(const RegistryKey& root)>& look) override;
    RegStatus update(const std::function<RegStatus(RegistryKey& root, bool& changed)>& edit) override;

private:
    enum class Load { Ok, Missing, Unreadable };
    Load load(const QString& path, RegistryKey& root, QByteArray& bytes, bool& damaged);
    bool save(const QString& path, const QByteArray& bytes);
    void reportOnce(const QString& path, const QByteArray& bytes, const QStringList& problems);

    QString path_;
    // What was reported last, so a damaged file is reported once, not at every read.
    QByteArray reportedKey_;
};

} // namespace platform
