// mvx-serverdb create <file> --generation old|new [--subscribers N]
// Writes a new SQLite server database with the sample contents.
#include "servercomponents/serverdb/SampleData.h"

#include "platform/database/DbError.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

int usage(QTextStream& err)
{
    err << "usage: mvx-serverdb create <file> --generation old|new [--subscribers N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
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
        } else {
            return usage(err);
        }
    }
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
