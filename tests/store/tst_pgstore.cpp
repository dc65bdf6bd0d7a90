// What only a team library (PostgreSQL) has: schema creation, refusals, roles, TLS parameters,
// ids from a sequence, and changes seen from other connections. The shared behaviour of both
// engines is tst_store, run once per engine.
#include "TestSupport.h"

#include "store/Database.h"
#include "store/Library.h"
#include "store/PgLocation.h"

#include <QSqlQuery>

using namespace store;

namespace {

QString withUser(const QString &uri, const QString &user)
{
    PgLocation where = parsePgLocation(uri);
    where.user = user;
    return where.display();
}

// A login role of its own (roles belong to the whole server), dropped when it goes.
struct TempRole {
    QString name;
    explicit TempRole(const char *kind)
        : name(QStringLiteral("tamrisk_%1_%2").arg(QLatin1String(kind)).arg(QCoreApplication::applicationPid()))
    {
        testing::TempPgDatabase server;
        server.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        server.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(name));
    }
    ~TempRole()
    {
        testing::TempPgDatabase server;
        server.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
    }
};

} // namespace

class TestPgStore : public QObject
{
    Q_OBJECT
private slots:
    void emptyDatabaseGetsTheSchemaWhenAsked()
    {
        testing::TempPgDatabase db;
        bool empty = false;
        try {
            testing::library().open(db.uri());
        } catch (const EmptyDatabaseError &) {
            empty = true;
        }
        QVERIFY(empty);
        QVERIFY(!testing::library().isOpen());
        testing::library().createSchema(db.uri());
        QVERIFY(testing::library().isOpen());
        QCOMPARE(testing::library().engine(), Engine::Postgres);
        QVERIFY(!testing::library().isReadOnly());
        const qint32 c = testing::library().addCategory(QStringLiteral("تصنيف"));
        Snippet s;
        s.head = QStringLiteral("عنوان");
        s.groub = c;
        s.user = true;
        const qint32 id = testing::library().addSnippet(s);
        testing::library().open(testing::library().path());
        QCOMPARE(testing::library().categories().first().caption.toString(), QStringLiteral("تصنيف"));
        QVERIFY(isTrue(testing::library().snippet(id)->user));
        QVERIFY(!testing::errorOf([&] { testing::library().createSchema(db.uri()); }).isEmpty());
        testing::library().open(db.uri());
        QCOMPARE(testing::library().snippetCount(), 1);
        testing::library().close();
    }

    void foreignDatabaseIsRefusedUntouched()
    {
        testing::TempPgDatabase db;
        db.exec(QStringLiteral("CREATE TABLE invoices (n integer)"));
        const QString error = testing::errorOf([&] { testing::library().open(db.uri()); });
        QVERIFY2(error.contains(QStringLiteral("جداول أخرى")), qPrintable(error));
        QVERIFY(!testing::library().isOpen());
        QVERIFY(!testing::errorOf([&] { testing::library().createSchema(db.uri()); }).isEmpty());
        const Database check(parsePgLocation(db.uri()), {}, QStringLiteral("check"));
        QSqlQuery q = check.query(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);

        // Groub and Code both there but not as a library has them: the fault is named.
        const struct {
            const char *sql;
            const char *said;
        } shapes[] = {
            {"CREATE TABLE Groub (Groub integer, Caption text)", "جداول أخرى"},
            {"CREATE TABLE Groub (Groub integer, Caption text); CREATE TABLE Code (id integer, Head text, "
             "Groub integer, code text, \"User\" boolean)",
             "الجدول Code لا يحتوي على الحقل Learn"},
            {"CREATE TABLE Groub (Groub integer, Caption text); CREATE SEQUENCE Code", "جداول أخرى"},
        };
        for (const auto &[sql, said] : shapes) {
            testing::TempPgDatabase other;
            other.exec(QString::fromUtf8(sql));
            const QString refused = testing::errorOf([&] { testing::library().open(other.uri(), true); });
            QVERIFY2(refused.contains(QString::fromUtf8(said)), qPrintable(refused));
        }
    }

    void idsComeFromASequenceAndAreNeverGivenTwice()
    {
        testing::TempLibrary lib;
        const qint32 c = lib.addCategory("c");
        const qint32 first = lib.addSnippet("first", c);
        qint32 rolledBack = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testing::library().transaction([&] {
            rolledBack = lib.addSnippet("gone", c);
            throw std::runtime_error("stop");
        }));
        QVERIFY(rolledBack > first);
        QVERIFY(testing::library().deleteSnippet(first));
        testing::library().open(lib.path());
        QVERIFY(lib.addSnippet("next", c) > rolledBack);
        // Not even a row written with an id of its own can take one.
        QSqlQuery q(testing::library().connection().database());
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO Code (id, Head) VALUES (1000, 'x')")));
    }

    void aCategoryAndItsSnippetsGoTogetherOrNotAtAll()
    {
        testing::TempLibrary lib;
        const qint32 a = lib.addCategory("a");
        lib.addSnippet("a1", a);
        lib.addSnippet("a2", a);
        // The category's own row cannot be deleted: its snippets must stay too.
        QSqlQuery(testing::library().connection().database())
            .exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        QSqlQuery(testing::library().connection().database())
            .exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Groub FOR EACH ROW EXECUTE FUNCTION refuse()"));
        QVERIFY(!testing::errorOf([&] { testing::library().deleteCategory(a); }).isEmpty());
        QCOMPARE(testing::library().snippetCount(), 2);
        QCOMPARE(testing::library().categoryCount(), 1);
        QSqlQuery(testing::library().connection().database()).exec(QStringLiteral("DROP TRIGGER refuse ON Groub"));
        QVERIFY(testing::library().deleteCategory(a));
        QCOMPARE(testing::library().snippetCount(), 0);
    }

    void aRoleThatMayOnlyReadGetsAReadOnlyLibrary()
    {
        TempRole reader("reader");
        TempRole quiet("quiet");
        testing::TempLibrary lib;
        const qint32 c = lib.addCategory("c");
        lib.addSnippet("s", c);
        lib.exec(QStringLiteral("GRANT SELECT ON Groub, Code TO %1").arg(reader.name));
        // All privileges, but every transaction of the role is read-only.
        lib.exec(QStringLiteral("GRANT ALL ON Groub, Code TO %1").arg(quiet.name));
        lib.exec(QStringLiteral("ALTER ROLE %1 SET default_transaction_read_only = on").arg(quiet.name));
        const QString uri = lib.path();
        for (const QString &role : {reader.name, quiet.name}) {
            testing::library().open(withUser(uri, role));
            QVERIFY2(testing::library().isReadOnly(), qPrintable(role));
            QCOMPARE(testing::library().snippetCount(), 1);
            QCOMPARE(testing::library().categories().size(), 1);
            QCOMPARE(testing::errorOf([] { testing::library().addCategory(QStringLiteral("x")); }),
                     readOnlyLibraryMessage(testing::library().engine()));
            // The stamp still works without the change counter's privileges.
            QVERIFY(testing::library().changeStamp().connection > 0);
        }
        testing::library().open(uri);
        QVERIFY(!testing::library().isReadOnly());
        QCOMPARE(testing::library().categoryCount(), 1);
        lib.exec(QStringLiteral("REVOKE ALL ON Groub, Code FROM %1, %2").arg(reader.name, quiet.name));
        testing::library().close();
    }

    void connectionParametersAreHonoured()
    {
        testing::TempLibrary lib;
        const QString uri = lib.path();
        // The test server has no TLS: asking for it must fail, and say why in Arabic. (On a socket
        // libpq never uses TLS, so over TCP.)
        PgLocation tcp = parsePgLocation(uri);
        const QString port = QString::fromLatin1(testing::readFile(tcp.host + QStringLiteral("/port")).trimmed());
        QVERIFY(!port.isEmpty());
        const QString overTcp = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(tcp.user, port, tcp.database);
        testing::library().open(overTcp);
        QVERIFY(testing::library().isOpen());
        const QString error = testing::errorOf(
            [&] { testing::library().open(overTcp + QStringLiteral("?sslmode=require")); });
        QVERIFY2(error.contains(QStringLiteral("TLS")) && error.contains(QStringLiteral("الخادم")), qPrintable(error));
        QVERIFY(!testing::library().isOpen());
        testing::library().open(uri + QStringLiteral("&application_name=team%20test"));
        QSqlQuery name(testing::library().connection().database());
        QVERIFY(name.exec(QStringLiteral("SELECT current_setting('application_name')")) && name.next());
        QCOMPARE(name.value(0).toString(), QStringLiteral("team test"));
        QVERIFY(
            !testing::errorOf([&] { testing::library().open(uri + QStringLiteral("&nosuchparameter=1")); }).isEmpty());
        // A password in the URI is used, never shown.
        PgLocation where = parsePgLocation(uri);
        QString withPassword = uri;
        withPassword.replace(QStringLiteral("://%1@").arg(where.user), QStringLiteral("://%1:s3cret@").arg(where.user));
        QVERIFY(withPassword.contains(QStringLiteral("s3cret")));
        testing::library().open(withPassword);
        QVERIFY(!testing::library().path().contains(QStringLiteral("s3cret")));
        QCOMPARE(testing::library().path(), uri);
        // Nor in the reason an address that cannot be read is refused for.
        for (const char *bad : {"postgresql://u:S3cret@127.0.0.1:99999/team",
                                "postgresql://u:S3cret@127.0.0.1:abc/team", "postgresql://u:S3cret@[::1/team",
                                "postgresql://u:S3cret@ho st/team", "postgresql://u:S3cret@host/te%zzm"}) {
            const QString error = testing::errorOf([&] { parsePgLocation(QString::fromLatin1(bad)); });
            QVERIFY2(error.startsWith(QStringLiteral("عنوان مكتبة الفريق غير صالح")) && !error.contains("S3cret"),
                     qPrintable(error));
        }
        testing::library().reopenAfter([] { testing::library().close(); });
        QVERIFY(testing::library().isOpen());
        testing::library().close();
    }

    void theStampSeesWritesOfOtherConnections()
    {
        testing::TempLibrary lib;
        const qint32 c = lib.addCategory("c");
        const ChangeStamp before = testing::library().changeStamp();
        QCOMPARE(testing::library().changeStamp(), before);
        lib.addSnippet("mine", c);
        const ChangeStamp mine = testing::library().changeStamp();
        QVERIFY(!(mine == before));
        const Database other(parsePgLocation(lib.path()), {}, QStringLiteral("other"));
        other.exec(QStringLiteral("UPDATE Code SET Head = 'theirs'"));
        QVERIFY(!(testing::library().changeStamp() == mine));
    }
};

TAMRISK_TEST_MAIN(TestPgStore)
#include "tst_pgstore.moc"
