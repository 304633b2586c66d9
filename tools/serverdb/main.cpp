// mvx-serverdb create <file> --generation old|new [--subscribers N] [--bind TYPE=ID[,ID...]]...
// Writes a new SQLite server database with the sample contents. --bind binds the listed subscribers
// of a type, in turn, to the directory objects with those ids (32 hex digits each).
#include "servercomponents/serverdb/SampleData.h"

#include "platform/database/DbError.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace {

// Exit code 2 marks a bad command line, apart from the 1 of a database error.
int usage(QTextStream& err)
{
    err << "usage: mvx-serverdb create <file> --generation old|new [--subscribers N] [--bind TYPE=ID[,ID...]]...\n";
    return 2;
}

} // namespace

// Options come as name and value pairs in any order. All of them are checked before the database
// is created, so a bad command line writes no file.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    // The size is tested first because takeFirst needs a non-empty list; with two arguments
    // present, the file name is still there afterwards.
    if (args.size() < 2 || args.takeFirst() != QLatin1String("create"))
        return usage(err);
    const QString file = args.takeFirst();

    std::optional<mvx::SchemaGeneration> generation;
    mvx::SampleOptions options;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usage(err);
        const QString value = args.takeFirst();
        if (option == QLatin1String("--generation")) {
            generation = mvx::parseSchemaGeneration(value);
            if (!generation)
                return usage(err);
        } else if (option == QLatin1String("--subscribers")) {
            bool ok = false;
            options.subscribers = value.toInt(&ok);
            if (!ok || options.subscribers < 0)
                return usage(err);
        } else if (option == QLatin1String("--bind")) {
            // Without "=" the index is -1 and left() returns the whole text, so "7" would pass as
            // a type; the test on eq turns it down.
            const qsizetype eq = value.indexOf(u'=');
            bool ok = false;
            const int type = value.left(eq).toInt(&ok);
            if (eq < 0 || !ok)
                return usage(err);
            // Empty parts are dropped: "1=" binds nothing, and a doubled or trailing comma does no
            // harm.
            const QStringList ids = value.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
            static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
            for (const QString& id : ids)
                if (!hex32.match(id).hasMatch())
                    return usage(err);
            // Appends, so repeated --bind options for one type add up in the order given, while a
            // repeated --generation or --subscribers replaces the earlier value.
            options.boundDirectoryIds[type] += ids;
        } else {
            return usage(err);
        }
    }
    // The generation has no default and must be named.
    if (!generation)
        return usage(err);

    try {
        const mvx::SampleSummary summary = mvx::createServerDatabase(file, *generation, options);
        out << "Created " << file << " (" << mvx::schemaGenerationName(*generation) << " schema, "
            << summary.listedAliases.size() << " listed subscribers)\n";
    } catch (const platform::DbError& e) {
        err << "mvx-serverdb: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
