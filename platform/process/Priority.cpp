/*
 * Reads and sets nice values with getpriority and setpriority, taking the thread ids from
 * /proc/self/task because each thread has a value of its own.
 */
#include "platform/process/Priority.h"

#include <QDir>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

QSet<int> threadIds()
{
    QSet<int> ids;
    const QStringList entries = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        if (ok)
            ids.insert(id);
    }
    if (ids.isEmpty())
        ids.insert(int(::syscall(SYS_gettid)));  // no /proc: at least this thread
    return ids;
}

} // namespace

int ownNiceValue()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}

bool setProcessNiceValue(int nice, LowerOnly lowerOnly, QString* error)
{
    bool ok = true;
    // Ids go in before the attempt, so a thread that fails is not tried again and the loop ends
    // once a pass finds no new id.
    QSet<int> done;
    // A thread started while the list is walked is caught by the next pass.
    for (QSet<int> ids = threadIds(); !ids.isEmpty(); ids = threadIds() - done) {
        for (const int id : ids) {
            done.insert(id);
            // -1 is also a legal nice value; only errno, cleared first, tells it from a failure.
            errno = 0;
            const int current = getpriority(PRIO_PROCESS, id_t(id));
            if (current == -1 && errno == ESRCH)
                continue;  // it ended meanwhile
            // With nice 10, a thread at 15 is left alone and one at 5 is set to 10.
            if (lowerOnly == LowerOnly::Yes && errno == 0 && current >= nice)
                continue;
            if (setpriority(PRIO_PROCESS, id_t(id), nice) != 0 && errno != ESRCH) {
                ok = false;
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(errno));
            }
        }
    }
    return ok;
}

} // namespace platform
