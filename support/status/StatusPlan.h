#pragma once
// What displayStatus changes for an animation kind, apart from the widgets that carry it out.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace mvx {

// The clip of each animation kind, as the windows name them.
inline const QStringList aviFiles = {QString(), QStringLiteral("FILECOPY.AVI"), QStringLiteral("DATASYNC.AVI"),
                                     QString()};

struct StatusPlan {
    enum class Bar { Keep, Show, Hide };
    Bar progressBar = Bar::Keep;
    QString clip;  // the clip to open and play; empty: the animation stays as it is
};

// play is false in the development environment, where no clip is played.
inline StatusPlan planStatus(qint16 nAnimation, bool play)
{
    StatusPlan plan;
    switch (nAnimation) {
    case 0:
        plan.progressBar = StatusPlan::Bar::Hide;
        break;
    case 1:
    case 2:
        plan.progressBar = StatusPlan::Bar::Hide;
        if (play)
            plan.clip = aviFiles.at(nAnimation);
        break;
    case 3:
        plan.progressBar = StatusPlan::Bar::Show;
        break;
    default:
        break;
    }
    return plan;
}

} // namespace mvx
