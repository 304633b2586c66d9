#include "windows/grid/ComboList.h"

#include <QStringList>

namespace mvx {

ComboList::ComboList(const QString& list) : text_(list)
{
    for (const QString& entry : list.split(u'|', Qt::SkipEmptyParts)) {
        // Only coded entries translate a value; a plain entry is a choice that shows as it is.
        if (!entry.startsWith(u'#'))
            continue;
        const qsizetype semicolon = entry.indexOf(u';');
        if (semicolon < 0)
            continue;
        entries_.append({entry.mid(1, semicolon - 1), entry.mid(semicolon + 1)});
    }
}

QString ComboList::display(const QString& cellText) const
{
    for (const auto& [code, name] : entries_) {
        if (code == cellText)
            return name;
    }
    return cellText;
}

} // namespace mvx
