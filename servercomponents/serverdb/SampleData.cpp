/*
 * Builds a repeatable sample voice-mail database. createServerDatabase() opens a new SQLite file,
 * creates the schema and lets writeSample() fill it through a ServerDbWriter, all before one
 * commit. writeSample() writes locations and stores first, then the handlers and subscribers that
 * refer to them by id, and notes in the summary what a reader of the database can expect. Made-up
 * ids are hashes of names, and the other values follow from the row number and the options, so
 * nothing depends on time or chance.
 */
#include "servercomponents/serverdb/SampleData.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdb/ServerDbWriter.h"

#include <QFile>
#include <QUuid>

#include <algorithm>

namespace mvx {

namespace {

// Goes into the hash of each made-up id: with another value here they all change.
const QUuid kNamespace = QUuid::fromString(QStringLiteral("{5f0c1e2a-3b4d-4c6e-8f90-a1b2c3d4e5f6}"));

// One name in two spellings: shown goes into the name fields, ascii into the alias and through it
// into mailbox names and remote addresses.
struct Name {
    const char16_t* shown;
    const char* ascii;
};

// Some names need more than ASCII, and one holds an apostrophe, so every layer meets them.
const Name kFirstNames[] = {
    {u"Anna", "anna"},           {u"Bjørn", "bjorn"},     {u"Chloé", "chloe"},         {u"David", "david"},
    {u"Émile", "emile"},         {u"Fatima", "fatima"},   {u"Günter", "gunter"},       {u"Hana", "hana"},
    {u"Ian", "ian"},             {u"Jürgen", "jurgen"},   {u"Katarzyna", "katarzyna"}, {u"Liam", "liam"},
    {u"Maëlle", "maelle"},       {u"Noah", "noah"},       {u"Olivia", "olivia"},       {u"Pál", "pal"},
    {u"Quentin", "quentin"},     {u"Rosa", "rosa"},       {u"Søren", "soren"},         {u"Tomás", "tomas"},
    {u"Ursula", "ursula"},       {u"Vítor", "vitor"},     {u"Wei", "wei"},             {u"Xavier", "xavier"},
    {u"Yasmin", "yasmin"},       {u"Zoë", "zoe"},         {u"Aleksander", "aleksander"}, {u"Brigitte", "brigitte"},
    {u"Carlos", "carlos"},       {u"Dagny", "dagny"},
};
const Name kLastNames[] = {
    {u"Åberg", "aberg"},         {u"Brennan", "brennan"},   {u"Castellanos", "castellanos"}, {u"Dubois", "dubois"},
    {u"Eriksson", "eriksson"},   {u"Fischer", "fischer"},   {u"García", "garcia"},           {u"Hansen", "hansen"},
    {u"Ivanova", "ivanova"},     {u"Jensen", "jensen"},     {u"Kowalski", "kowalski"},       {u"Lefèvre", "lefevre"},
    {u"Müller", "muller"},       {u"Nakamura", "nakamura"}, {u"O'Brien", "obrien"},          {u"Petrović", "petrovic"},
    {u"Quinn", "quinn"},         {u"Rossi", "rossi"},       {u"Schröder", "schroder"},       {u"Takahashi", "takahashi"},
    {u"Ueda", "ueda"},           {u"Varga", "varga"},       {u"Weiß", "weiss"},              {u"Xu", "xu"},
    {u"Yılmaz", "yilmaz"},       {u"Zieliński", "zielinski"}, {u"Łukasik", "lukasik"},       {u"Novák", "novak"},
    {u"Ødegaard", "odegaard"},   {u"Baptiste", "baptiste"},
};
// One count limits the index into both lists, so they must stay equally long.
constexpr int kNameCount = int(std::size(kFirstNames));
static_assert(std::size(kFirstNames) == std::size(kLastNames));

// Half the listed subscribers are Exchange subscribers; the others take the remaining types in turn.
constexpr int kListedTypes[] = {1, 2, 1, 5, 1, 7, 1, 8};

// The server keeps a subscriber's mailbox name in the directory's comma form; the merge turns it around.
QString mailboxDN(const QString& alias)
{
    return QStringLiteral("cn=") + alias + QStringLiteral(",cn=Recipients,ou=First Administrative Group,o=Telvanor");
}

// The kind is hashed too, so a subscriber and its call handler, both named by the same alias, get
// different ids: "subscriber/anna.aberg" and "handler/anna.aberg".
QString objectId(const QString& kind, const QString& name)
{
    return sampleObjectId(kind + u'/' + name);
}

} // namespace

// A version 5 UUID is computed from the namespace and the name alone, so a name gives the same id
// in each run.
QString sampleObjectId(const QString& name)
{
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithBraces);
}

// The "directory/" prefix keeps this id apart from the object id of the same name. The 16 bytes
// become 32 lower-case hex digits without braces or dashes.
QString sampleDirectoryId(const QString& name)
{
    return QString::fromLatin1(QUuid::createUuidV5(kNamespace, QStringLiteral("directory/") + name).toRfc4122().toHex());
}

SampleSummary writeSample(ServerDbWriter& writer, const SampleOptions& options)
{
    SampleSummary summary;

    const QString primary = objectId(QStringLiteral("location"), QStringLiteral("primary"));
    const QString delivery = objectId(QStringLiteral("location"), QStringLiteral("delivery"));
    summary.primaryLocationId = primary;
    writer.addLocation({primary, QStringLiteral("Headquarters"), QStringLiteral("Headquarters"), true});
    writer.addLocation({delivery, QStringLiteral("DeliveryLocations"), QStringLiteral("Delivery locations"), false});

    struct Store {
        QString id, directoryId, server;
    };
    QList<Store> stores;
    // Store numbers run from 1 but list positions from 0: the store on MAIL01 is stores[0]. No
    // subscriber gets the third store, as the rows below pick stores[0] or stores[1].
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        const QString server = QStringLiteral("MAIL0") + n;
        Store s{objectId(QStringLiteral("store"), n), sampleDirectoryId(QStringLiteral("store/") + n), server};
        writer.addMailboxStore({s.id, QStringLiteral("Mailbox Store (") + server + u')', s.directoryId,
                                QStringLiteral("First Storage Group\\Mailbox Store (") + server + u')', server});
        stores << s;
    }
    summary.usedStoreDirectoryIds = {stores[0].directoryId, stores[1].directoryId};
    summary.unusedStoreDirectoryId = stores[2].directoryId;

    // System call handlers: not subscribers, some with an extension.
    writer.addCallHandler({objectId(QStringLiteral("handler"), QStringLiteral("opening")),
                           QStringLiteral("openinggreetingch"), QStringLiteral("Opening Greeting"), QString(), primary});
    writer.addCallHandler({objectId(QStringLiteral("handler"), QStringLiteral("operator")),
                           QStringLiteral("operatorch"), QStringLiteral("Operator"), QStringLiteral("0"), primary});
    writer.addCallHandler({objectId(QStringLiteral("handler"), QStringLiteral("goodbye")), QStringLiteral("goodbyech"),
                           QStringLiteral("Goodbye"), QString(), primary});

    // How many rows of each type came so far; operator[] starts a new type at 0.
    QHash<int, int> boundOfType;
    for (int i = 0; i < options.subscribers; ++i) {
        const Name& first = kFirstNames[i % kNameCount];
        // Seven shares no factor with 30, so each full block of 30 rows uses each last name once,
        // and i / kNameCount shifts the pairing from block to block: row 0 is Anna Åberg, row 30
        // gives (210 + 1) % 30 = 1, Anna Brennan. A list length divisible by 7 would lose this
        // spread.
        const Name& last = kLastNames[(7 * i + i / kNameCount) % kNameCount];
        QString alias = QString::fromLatin1(first.ascii) + u'.' + QString::fromLatin1(last.ascii);
        // Name pairs come round again after 900 rows; the row number keeps the aliases, and the
        // ids made from them, unique. Row 30 is "anna.brennan30".
        if (i >= kNameCount)
            alias += QString::number(i);
        // Even rows are type 1; rows 1, 3, 5 and 7 are types 2, 5, 7 and 8, and from row 8 on the
        // pattern repeats.
        const int type = kListedTypes[i % std::size(kListedTypes)];
        // The Exchange subscribers (every other row) share the two used stores.
        const Store& store = stores[(i / 2) % 2];

        SubscriberRow s;
        s.objectId = objectId(QStringLiteral("subscriber"), alias);
        const QStringList bound = options.boundDirectoryIds.value(type);
        const int n = boundOfType[type]++;
        // Given ids are used up in order, then made-up ones follow. With two ids for type 2, rows
        // 1 and 9 take them and row 17 gets a made-up one.
        s.directoryId = n < bound.size() ? bound.at(n) : sampleDirectoryId(alias);
        s.alias = alias;
        s.firstName = QString::fromUtf16(first.shown);
        s.lastName = QString::fromUtf16(last.shown);
        s.displayName = s.firstName + u' ' + s.lastName;
        s.subscriberType = type;
        s.callHandlerId = objectId(QStringLiteral("handler"), alias);
        s.extension = QString::number(10000 + i);
        // Set for each type, although only type 1 also gets the store's id.
        s.homeServer = store.server;
        s.mailboxDN = mailboxDN(alias);
        // Types 1 and 2 belong to the primary location, the others to the delivery location.
        // Fields not set here stay null and are stored as NULL: the remote address for type 1, the
        // mailbox store for the rest.
        switch (type) {
        case 1:
            s.locationId = primary;
            s.mailboxStoreId = store.id;
            break;
        case 2:
            s.locationId = primary;
            s.remoteAddress = QStringLiteral("SMTP:") + alias + QStringLiteral("@partner.example");
            break;
        case 5:
            s.locationId = delivery;
            s.remoteAddress = QStringLiteral("AMIS:555") + QString::number(1000000 + i);
            break;
        case 7:
            s.locationId = delivery;
            s.remoteAddress = QStringLiteral("BRIDGE:") + QString::number(70000 + i);
            break;
        default:
            s.locationId = delivery;
            s.remoteAddress = QStringLiteral("VPIM:") + alias + QStringLiteral("@vpim.example");
            break;
        }
        writer.addSubscriber(s);
        summary.listedAliases << alias;
    }
    // Sorted before the rows below are added; those go into lists of their own, which keep the
    // order of writing.
    std::sort(summary.listedAliases.begin(), summary.listedAliases.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

    // Rows of this server the subscriber list leaves out.
    auto extra = [&](const QString& alias, int type, const QString& extension, bool isSubscriber, int n) {
        SubscriberRow s;
        s.objectId = objectId(QStringLiteral("subscriber"), alias);
        s.directoryId = sampleDirectoryId(alias);
        s.alias = alias;
        s.firstName = alias;
        s.lastName = QStringLiteral("System");
        s.displayName = alias;
        s.subscriberType = type;
        s.locationId = primary;
        s.callHandlerId = objectId(QStringLiteral("handler"), alias);
        // A null extension means none, and n is then ignored; "9000" with n = 1 gives "90001".
        s.extension = extension.isNull() ? QString() : extension + QString::number(n);
        s.homeServer = stores[0].server;
        s.mailboxDN = mailboxDN(alias);
        s.isSubscriber = isSubscriber;
        s.mailboxStoreId = type == 1 ? stores[0].id : QString();
        writer.addSubscriber(s);
        summary.unlistedAliases << alias;
    };
    extra(QString::fromLatin1(kBuiltInAlias), 1, QStringLiteral("9000"), true, 1);
    extra(QString::fromLatin1(kNoExtensionAlias), 1, QString(), true, 0);
    extra(QString::fromLatin1(kNotSubscriberAlias), 1, QStringLiteral("9000"), false, 2);
    // 1 and 2 are taken above, so the five types get 90003 to 90007. The count then runs on into
    // the remote rows.
    int n = 3;
    for (int type : {0, 3, 4, 6, 9})
        extra(QStringLiteral("Type") + QString::number(type) + QStringLiteral("Subscriber"), type,
              QStringLiteral("9000"), true, n++);

    // Subscribers of other servers, known only to the global list.
    auto remote = [&](const QString& alias, const QString& key) {
        // The ids come from the key, not the alias, so the two rows that share an alias stay
        // distinct. n starts at 8 here, which makes the extensions 88, 89 and 810.
        writer.addRemoteSubscriber({objectId(QStringLiteral("remote"), key), sampleDirectoryId(key), alias, alias,
                                    alias, QStringLiteral("Remote"), delivery, QStringLiteral("8") + QString::number(n++)});
        summary.remoteAliases << alias;
    };
    remote(QStringLiteral("RemoteSubscriber"), QStringLiteral("remote"));
    remote(QString::fromLatin1(kTwinRemoteAlias), QStringLiteral("twin-a"));
    remote(QString::fromLatin1(kTwinRemoteAlias), QStringLiteral("twin-b"));
    return summary;
}

SampleSummary createServerDatabase(const QString& file, SchemaGeneration generation, const SampleOptions& options)
{
    // Must stay outside the try block: the handler below deletes the file and would otherwise
    // remove one that was there before the call.
    if (QFile::exists(file))
        throw platform::DbError(platform::DbError::General, QStringLiteral("The file exists already: ") + file);
    SampleSummary summary;
    try {
        platform::DbConnection connection;
        platform::DataSourceSettings settings;
        settings.driver = QStringLiteral("QSQLITE");
        settings.file = file;
        settings.createFile = true;
        connection.open(settings, QString());
        platform::DbTransaction transaction(connection);
        createServerSchema(connection, generation);
        {
            // The writer prepares its statements when constructed, so the schema has to exist by
            // now. The inner block destroys them before the commit.
            ServerDbWriter writer(connection, generation);
            summary = writeSample(writer, options);
        }
        transaction.commit();
    } catch (...) {
        // The transaction and the connection are local to the try block, so both are destroyed
        // before the file is removed.
        QFile::remove(file);
        throw;
    }
    return summary;
}

} // namespace mvx
