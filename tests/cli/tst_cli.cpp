#include "TestSupport.h"

#include "export/core/SnippetExport.h"
#include "store/Database.h"
#include "store/Library.h"
#include "store/LibraryLocation.h"
#include "store/PgLocation.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

struct Result {
    int status = -1;
    QByteArray out, err;
};

Result cli(const QStringList &arguments, const QByteArray &input = {}, const QString &lang = {})
{
    QProcess p;
    if (!lang.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("LC_ALL"), lang);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(TAMRISK_CLI), arguments);
    if (!p.waitForStarted())
        qFatal("tamrisk-cli did not start");
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        qFatal("tamrisk-cli did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::TempLibrary> lib;
    qint32 alpha = 0, beta = 0, orphan = 0, userOwn = 0, second = 0;
    QStringList on; // --library FILE

    Result run(QStringList arguments, const QByteArray &input = {}) { return cli(on + arguments, input); }

private slots:
    void init()
    {
        lib = std::make_unique<testing::TempLibrary>();
        const qint32 b = lib->addCategory(QStringLiteral("b category"));
        const qint32 a = lib->addCategory(QStringLiteral("A category"));
        beta = lib->addSnippet(QStringLiteral("Beta"), a, QStringLiteral("Dim x  \r\n' الكـــود"),
                               QStringLiteral("شرح"));
        alpha = lib->addSnippet(QStringLiteral("alpha"), a, QStringLiteral("Call Zanzibar"), QVariant());
        userOwn = lib->addSnippet(QStringLiteral("Mine\tTab"), b, QStringLiteral("x = 1"), QString(), true);
        second = lib->addSnippet(QStringLiteral("snippet 10"), b, QStringLiteral("y"), QString());
        lib->addSnippet(QStringLiteral("snippet 9"), b, QStringLiteral("z"), QString());
        orphan = lib->addSnippet(QStringLiteral("lost"), 999, QStringLiteral("w"), QString());
        on = {QStringLiteral("--library"), lib->path()};
    }

    void cleanup() { lib.reset(); }

    void listIsInTheTreesOrderAndReadsOnly()
    {
        const QByteArray before = testing::readFile(lib->path());
        const Result r = run({"list"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QByteArray());
        const QString expected = QStringLiteral("%1\tA category\talpha\n%2\tA category\tBeta\n"
                                                "%3\tb category\tMine Tab\n%4\tb category\tsnippet 9\n"
                                                "%5\tb category\tsnippet 10\n%6\t%7\tlost\n")
                                     .arg(alpha)
                                     .arg(beta)
                                     .arg(userOwn)
                                     .arg(second + 1)
                                     .arg(second)
                                     .arg(orphan)
                                     .arg(store::UncategorisedCaption);
        QCOMPARE(QString::fromUtf8(r.out), expected);
        QCOMPARE(run({"list", "--user"}).out, utf8(QStringLiteral("%1\tb category\tMine Tab\n").arg(userOwn)));
        QCOMPARE(run({"--category=A category", "list"}).out.count('\n'), 2);
        const Result missing = run({"list", "--category", "nothing"});
        QCOMPARE(missing.status, 1);
        QVERIFY(missing.out.isEmpty());
        QVERIFY(missing.err.contains("nothing"));
        const QJsonArray json = QJsonDocument::fromJson(run({"list", "--json", "--user"}).out).array();
        QCOMPARE(json.size(), 1);
        QCOMPARE(json[0].toObject().value("title").toString(), QStringLiteral("Mine\tTab"));
        QCOMPARE(json[0].toObject().value("user").toBool(), true);
        QCOMPARE(testing::readFile(lib->path()), before); // reading commands never write
    }

    void showGivesTheTextExactlyAsStored()
    {
        Result r = run({"show", QString::number(beta)});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, utf8(QStringLiteral("Dim x  \r\n' الكـــود")));
        QCOMPARE(run({"show", QString::number(beta), "--comment"}).out, utf8(QStringLiteral("شرح")));
        QCOMPARE(run({"show", QString::number(alpha), "--comment"}).out, QByteArray());
        const QJsonObject o = QJsonDocument::fromJson(run({"show", "--json", QString::number(alpha)}).out).object();
        QCOMPARE(o.value("code").toString(), QStringLiteral("Call Zanzibar"));
        QVERIFY(o.value("comment").isNull());
        QCOMPARE(o.value("category").toString(), QStringLiteral("A category"));

        r = run({"show", "424242"});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("424242"));
        QVERIFY(cli(on + QStringList{"show", "424242"}, {}, QStringLiteral("ar_EG.UTF-8"))
                    .err.contains(utf8(QStringLiteral("لا يوجد كود رقمه"))));
        QCOMPARE(run({"show", "4x"}).status, 2);
        QCOMPARE(run({"show"}).status, 2);
        QCOMPARE(run({"show", "1", "2"}).status, 2);
    }

    void searchMatchesAsTheFindDialog()
    {
        Result r = run({"search", QStringLiteral("الكود")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, utf8(QStringLiteral("%1\tBeta\n").arg(beta)));
        QCOMPARE(run({"search", QStringLiteral("الكود"), "--exact"}).status, 1); // tatweel counts then
        QCOMPARE(run({"search", "ZANZIBAR", "--code"}).out, utf8(QStringLiteral("%1\talpha\n").arg(alpha)));
        r = run({"search", "zanzibar", "--title", "--comment"});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        const QJsonArray json = QJsonDocument::fromJson(run({"search", "snippet", "--json"}).out).array();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json[0].toObject().value("id").toInt(), second); // table order
        QCOMPARE(run({"search", ""}).status, 2);
        QCOMPARE(run({"search", "x", "--user"}).status, 2);
    }

    void addStoresAUserSnippetWithTheDialogsChecks()
    {
        Result r = run({"add", "--title", "  New one ", "--category", " Fresh ", "--comment", " why "},
                       "  Sub Main()\r\nEnd Sub  ");
        QCOMPARE(r.status, 0);
        const qint32 id = r.out.trimmed().toInt();
        const std::optional<store::Snippet> s = testing::library().snippet(id);
        QVERIFY(s);
        QCOMPARE(s->head.toString(), QStringLiteral("New one"));
        QCOMPARE(s->code.toString(), QStringLiteral("Sub Main()\r\nEnd Sub"));
        QCOMPARE(s->learn.toString(), QStringLiteral("why"));
        QVERIFY(store::isTrue(s->user));
        const QList<store::Category> categories = testing::library().categories();
        QCOMPARE(categories.last().caption.toString(), QStringLiteral("Fresh"));
        QCOMPARE(s->groub.toInt(), categories.last().id);
        // An existing category is used, not made twice; the code comes from a file.
        const QString file = QDir(lib->dir()).filePath("code.bas");
        testing::writeFile(file, utf8(QStringLiteral("' ملف")));
        r = run({"add", "--title", "From file", "--category", "Fresh", file});
        QCOMPARE(r.status, 0);
        QCOMPARE(testing::library().categories().size(), categories.size());
        QCOMPARE(testing::library().snippet(r.out.trimmed().toInt())->code.toString(), QStringLiteral("' ملف"));

        const QByteArray before = testing::readFile(lib->path());
        const QString binary = QDir(lib->dir()).filePath("x.bin");
        testing::writeFile(binary, QByteArray("a\0b", 3));
        const QList<QStringList> refused = {
            {"add", "--title", "   ", "--category", "c"},
            {"add", "--title", QString(101, QLatin1Char('t')), "--category", "c"},
            {"add", "--title", "t", "--category", "  "},
            {"add", "--title", "t", "--category", "c", binary},
            {"add", "--title", "t", "--category", "c", QDir(lib->dir()).filePath("missing.bas")},
        };
        for (const QStringList &args : refused) {
            r = run(args, "code");
            QVERIFY2(r.status == 1, qPrintable(args.join(' ')));
            QVERIFY(!r.err.isEmpty());
        }
        QCOMPARE(run({"add", "--title", "t"}, "code").status, 2);
        QCOMPARE(run({"add", "--title"}, "code").status, 2);
        QCOMPARE(testing::readFile(lib->path()), before);
        QCOMPARE(run({"add", "--title", QString(100, QLatin1Char('t')), "--category", "c"}, "x").status, 0);
    }

    // --lang takes any name, a known alias as its name; show and list tell it back.
    void addLanguageComesBackInShowAndList()
    {
        const auto added = [&](const QStringList &args) {
            const Result r = run(QStringList{"add", "--title", "t", "--category", "c"} + args, "x");
            if (r.status != 0)
                qFatal("add failed: %s", r.err.constData());
            return r.out.trimmed().toInt();
        };
        const auto shown = [&](qint32 id) {
            return QJsonDocument::fromJson(run({"show", QString::number(id), "--json"}).out)
                .object()
                .value("language")
                .toString();
        };
        const qint32 cs = added({"--lang", "csharp"});
        const qint32 odd = added({"--lang", "Fortran 77"});
        const qint32 plain = added({});
        QCOMPARE(shown(cs), QStringLiteral("C#"));
        QCOMPARE(shown(odd), QStringLiteral("Fortran 77"));
        QCOMPARE(shown(plain), QStringLiteral("Visual Basic"));
        QCOMPARE(testing::library().snippetLanguage(cs), QStringLiteral("C#"));
        QHash<int, QString> listed;
        for (const QJsonValue &v : QJsonDocument::fromJson(run({"list", "--json"}).out).array())
            listed.insert(v.toObject().value("id").toInt(), v.toObject().value("language").toString());
        QCOMPARE(listed.value(cs), QStringLiteral("C#"));
        QCOMPARE(listed.value(odd), QStringLiteral("Fortran 77"));
        QCOMPARE(listed.value(beta), QStringLiteral("Visual Basic"));
        // A file's extension names it when --lang does not.
        const QString file = QDir(lib->dir()).filePath("tool.go");
        testing::writeFile(file, "package main\n");
        const Result r = run({"add", "--title", "go", "--category", "c", file});
        QCOMPARE(shown(r.out.trimmed().toInt()), QStringLiteral("Go"));
    }

    // The window's save-as writes the core's bytes (its own test); the command line must too.
    void exportGivesTheSaveAsBytes()
    {
        using exporting::core::Field;
        using exporting::core::Format;
        const store::Snippet s = *testing::library().snippet(beta);
        const QList<std::pair<QString, Format>> formats = {
            {"txt", Format::Text}, {"rtf", Format::Rtf}, {"html", Format::Html}};
        for (const auto &[name, format] : formats) {
            const Result r = run({"export", QString::number(beta), "--format", name});
            QCOMPARE(r.status, 0);
            QCOMPARE(r.out, exporting::core::exportSnippet(s, Field::Code, format));
        }
        const QString file = QDir(lib->dir()).filePath("beta.html");
        QCOMPARE(run({"export", QString::number(beta), "--format=html", "--comment", "-o", file}).status, 0);
        const QByteArray page = testing::readFile(file);
        QCOMPARE(page, exporting::core::exportSnippet(s, Field::Learn, Format::Html));
        QVERIFY(page.contains("<TITLE>Beta</TITLE>") || page.contains("<title>Beta</title>"));
        QCOMPARE(run({"export", "424242"}).status, 1);
        QCOMPARE(run({"export", QString::number(beta), "--format", "pdf"}).status, 2);
    }

    // Each code file is named as a file of its language; one the program does not know is .txt.
    void exportAllWritesAFolderPerCategoryAndAnIndex()
    {
        testing::library().setSnippetLanguage(beta, QStringLiteral("Python"));
        testing::library().setSnippetLanguage(userOwn, QStringLiteral("Fortran 77"));
        const QString dir = QDir(lib->dir()).filePath("out");
        const Result r = run({"export-all", dir});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.isEmpty()); // no progress in a pipe
        QCOMPARE(testing::readFile(dir + QStringLiteral("/A category/%1 Beta.py").arg(beta)),
                 utf8(QStringLiteral("Dim x  \r\n' الكـــود")));
        QCOMPARE(testing::readFile(dir + QStringLiteral("/A category/%1 Beta.comment.txt").arg(beta)),
                 utf8(QStringLiteral("شرح")));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/b category/%1 Mine_Tab.txt").arg(userOwn)));
        QVERIFY(QFileInfo::exists(dir + QLatin1Char('/') + store::UncategorisedCaption
                                  + QStringLiteral("/%1 lost.vb").arg(orphan)));
        const QJsonArray index = QJsonDocument::fromJson(testing::readFile(dir + "/index.json")).array();
        QCOMPARE(index.size(), 3);
        QCOMPARE(index[1].toObject().value("snippets").toArray().size(), 3);
        const QJsonObject betaEntry = index[0].toObject().value("snippets").toArray()[1].toObject();
        QCOMPARE(betaEntry.value("language").toString(), QStringLiteral("Python"));
        QCOMPARE(betaEntry.value("code").toString(), QStringLiteral("A category/%1 Beta.py").arg(beta));
        const QJsonObject mine = index[1].toObject().value("snippets").toArray()[0].toObject();
        QCOMPARE(mine.value("language").toString(), QStringLiteral("Fortran 77"));
        // Never into a folder that holds files already.
        const Result again = run({"export-all", dir});
        QCOMPARE(again.status, 1);
        QCOMPARE(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    }

    void packagesAreCreatedAndAppliedAllOrNothing()
    {
        const QString cup = QDir(lib->dir()).filePath("mine.cup");
        Result r = run({"package", "create", cup, "--name", "Me", "--notes", "for you"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("Mine Tab\n")); // the one user snippet, on one line
        QCOMPARE(run({"package", "create", cup, "--name", "Me"}).status, 1); // never replaced
        QCOMPARE(run({"package", "create", cup + "2"}).status, 2);

        const QByteArray before = testing::readFile(lib->path());
        r = run({"package", "apply", cup, "--dry-run"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("name: Me\n"));
        QVERIFY(r.out.contains("snippets to add: 1\nduplicates: 1\n")); // its own snippet is in the library
        QVERIFY(r.out.contains("\tMine Tab\n"));
        QCOMPARE(testing::readFile(lib->path()), before);

        // Hostile or broken packages: refused before the library is touched.
        const QString text = QDir(lib->dir()).filePath("text.cup");
        testing::writeFile(text, "not a package");
        const QString wrong = QDir(lib->dir()).filePath("wrong.cup");
        testing::writeFile(wrong, testing::readFile(lib->path())); // a database, but a library, not a package
        for (const QString &bad : {text, wrong, QDir(lib->dir()).filePath("none.cup")}) {
            r = run({"package", "apply", bad});
            QVERIFY2(r.status == 1, qPrintable(bad));
            QVERIFY(!r.err.isEmpty());
            QCOMPARE(testing::readFile(lib->path()), before);
        }

        const qint64 count = testing::library().snippetCount();
        r = run({"package", "apply", cup});
        QCOMPARE(r.status, 0);
        QCOMPARE(testing::library().snippetCount(), count + 1);
        QVERIFY(testing::readFile(QDir(lib->dir()).filePath("Cred.txt")).endsWith("Me\r\nfor you\r\n\r\n"));
        r = run({"package", "apply", cup, "--dry-run", "--skip-duplicates"});
        QVERIFY(r.out.contains("snippets to add: 0\nduplicates: 1\n"));
        QCOMPARE(run({"package", "apply", cup, "--skip-duplicates"}).status, 0);
        QCOMPARE(testing::library().snippetCount(), count + 1);
        QCOMPARE(run({"package", "apply", cup, "--name", "x"}).status, 2);
        QCOMPARE(run({"package", "send", cup}).status, 2);
    }

    // A folder of another program's files: previewed as JSON without a write, then taken in once;
    // the same folder again adds nothing.
    void importPreviewsAsJsonAndAddsOnce()
    {
        const QDir dir(lib->dir());
        QVERIFY(dir.mkpath(QStringLiteral("src/أدوات")));
        testing::writeFile(dir.filePath(QStringLiteral("src/أدوات/نسخ ملف.vb")), utf8(QStringLiteral("FileCopy a, b\n")));
        testing::writeFile(dir.filePath(QStringLiteral("src/أدوات/Beta.txt")), utf8(QStringLiteral("Dim x\n' الكـــود")));
        testing::writeFile(dir.filePath(QStringLiteral("src/أدوات/empty.txt")), "");
        const QString source = dir.filePath(QStringLiteral("src"));
        lib->addSnippet(QStringLiteral("Beta"), lib->addCategory(QStringLiteral("أدوات")), QStringLiteral("Dim x\r\n' الكـــود"));
        const QByteArray before = testing::readFile(lib->path());
        const qint64 count = testing::library().snippetCount();

        Result r = run({"import", "--from", "folder", source, "--dry-run", "--json"});
        QCOMPARE(r.status, 0);
        const QJsonObject preview = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(preview.value("format").toString(), QStringLiteral("folder"));
        QCOMPARE(preview.value("duplicateChoice").toString(), QStringLiteral("skip"));
        const QJsonArray categories = preview.value("categories").toArray();
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories[0].toObject().value("name").toString(), QStringLiteral("أدوات"));
        QCOMPARE(categories[0].toObject().value("new").toBool(), false);
        QCOMPARE(categories[0].toObject().value("items").toInt(), 2);
        QCOMPARE(categories[0].toObject().value("duplicates").toInt(), 1);
        QCOMPARE(preview.value("toAdd").toInt(), 1);
        QCOMPARE(preview.value("skippedCount").toInt(), 1);
        QVERIFY(preview.value("skipped").toArray()[0].toObject().value("origin").toString().endsWith("empty.txt"));
        QCOMPARE(testing::readFile(lib->path()), before);

        r = run({"import", source}); // the format found by itself
        QCOMPARE(r.status, 0);
        QCOMPARE(testing::library().snippetCount(), count + 1);
        QCOMPARE(run({"import", source}).status, 0);
        QCOMPARE(testing::library().snippetCount(), count + 1);
        QCOMPARE(run({"import", source, "--duplicates", "twice"}).status, 2);
        QCOMPARE(run({"import", "--from", "word", source}).status, 2);
    }

    // What export-all writes comes back as the same rows in an empty library: categories, titles,
    // code, comments and whose they are.
    void exportAllThenImportGivesTheSameRows()
    {
        const QString folder = QDir(lib->dir()).filePath("exported");
        QCOMPARE(run({"export-all", folder}).status, 0);
        const QString empty = QDir(lib->dir()).filePath("empty.mdb");
        {
            store::Library other;
            other.create(empty, false);
        }
        const Result r = cli({"--library", empty, "import", folder});
        QVERIFY2(r.status == 0, r.err.constData());
        const auto rowsOf = [](const QStringList &on) {
            QStringList rows;
            for (const QJsonValue &v : QJsonDocument::fromJson(cli(on + QStringList{"list", "--json"}).out).array()) {
                const QJsonObject listed = v.toObject();
                const QJsonObject s = QJsonDocument::fromJson(
                                          cli(on + QStringList{"show", QString::number(listed.value("id").toInt()), "--json"}).out)
                                          .object();
                rows.append(QStringList{listed.value("category").toString(), s.value("title").toString(),
                                        s.value("code").toString(), s.value("comment").toString(),
                                        listed.value("user").toBool() ? "user" : "-"}
                                .join('|'));
            }
            rows.sort();
            return rows;
        };
        const QStringList original = rowsOf(on);
        QCOMPARE(original.size(), 6);
        QCOMPARE(rowsOf({"--library", empty}), original);
    }

    // The program's own words for a mistake, the first one in the order given; nothing is run.
    // Among them what a general parser would take: another option as a value, -o's value joined
    // on, bundled short options.
    void trashAndHistoryGiveSnippetsBack()
    {
        QVERIFY(testing::library().deleteSnippet(alpha));
        const Result listed = run({"trash", "list"});
        QCOMPARE(listed.status, 0);
        const QStringList fields = QString::fromUtf8(listed.out).chopped(1).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[1], QString::number(alpha));
        QCOMPARE(fields[3], QStringLiteral("A category"));
        QCOMPARE(fields[4], QStringLiteral("alpha"));
        QCOMPARE(run({"trash", "restore", fields[0]}).out, utf8(QString::number(alpha) + QLatin1Char('\n')));
        QCOMPARE(testing::library().snippet(alpha)->code.toString(), QStringLiteral("Call Zanzibar"));
        QCOMPARE(run({"trash", "restore", fields[0]}).status, 1);
        QCOMPARE(run({"trash", "list", "--json"}).out.trimmed(), QByteArray("[\n]"));
        QCOMPARE(run({"trash", "purge"}).status, 2);

        QVERIFY(testing::library().renameSnippet(beta, QStringLiteral("Beta 2")));
        const QStringList version = QString::fromUtf8(run({"history", QString::number(beta)}).out).split(u'\t');
        QCOMPARE(version.size(), 3);
        QCOMPARE(version[2], QStringLiteral("Beta\n"));
        QCOMPARE(run({"history", QString::number(beta), "--restore", version[0]}).status, 0);
        QCOMPARE(testing::library().snippet(beta)->head.toString(), QStringLiteral("Beta"));
        const QJsonArray versions =
            QJsonDocument::fromJson(run({"history", "--json", QString::number(beta)}).out).array();
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions[0].toObject().value("title").toString(), QStringLiteral("Beta 2"));
        QCOMPARE(run({"history", QString::number(alpha), "--restore", version[0]}).status, 1);

        QVERIFY(testing::library().deleteSnippet(second));
        QCOMPARE(run({"trash", "empty"}).out, QByteArray("1\n"));
        QCOMPARE(run({"trash", "list"}).out, QByteArray());
    }

    void usageMistakesAreToldAsBefore()
    {
        const QString id = QString::number(beta);
        const QList<std::pair<QStringList, QByteArray>> mistakes = {
            {{"show", id, "--format", "rtf"}, "the show command has no option --format"},
            {{"add", "--title", "--category", "c"}, "--title needs a value"},
            {{"export", id, "-o", "--comment"}, "--output needs a value"},
            {{"export", id, "-o", "--", "x"}, "--output needs a value"},
            {{"list", "--user=1", "--nothing"}, "--user takes no value"},
            {{"add", "--json", "--title", "t", "--category", "c"}, "the add command has no --json"},
            {{"export", id, "-ofile"}, "unknown option -ofile"},
            {{"list", "-hu"}, "unknown option -hu"},
            {{"--", "--help"}, "unknown command --help"},
        };
        const QByteArray before = testing::readFile(lib->path());
        for (const auto &[args, message] : mistakes) {
            const Result r = run(args, "code");
            QVERIFY2(r.status == 2, qPrintable(args.join(' ')));
            QVERIFY(r.out.isEmpty());
            QCOMPARE(r.err, "tamrisk-cli: " + message + "\ntamrisk-cli: see tamrisk-cli --help\n");
        }
        QCOMPARE(testing::readFile(lib->path()), before);
        QVERIFY(!QFileInfo::exists("file") && !QFileInfo::exists("--comment"));
    }

    void optionsStandAnywhereAndHelpComesFirst()
    {
        QCOMPARE(run({"--category", "A category", "list"}).out.count('\n'), 2);
        const store::Snippet s = *testing::library().snippet(beta);
        QCOMPARE(run({"export", "-o", "-", QString::number(beta)}).out,
                 exporting::core::exportSnippet(s, exporting::core::Field::Code, exporting::core::Format::Text));
        // Help wins over everything but an unknown short option, even where a value was wanted.
        const Result help = cli({"--library", "--help", "nosuchcommand"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("usage: tamrisk-cli [--library FILE|URI] COMMAND ...\n  list [--category NAME]"));
        QVERIFY(help.out.contains("\n  package apply FILE [--dry-run] "));
        QCOMPARE(cli({"show", "-h"}).out, help.out);
        QCOMPARE(cli({"-x", "--help"}).status, 2);
        const Result version = cli({"list", "--version"});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith("tamrisk-cli ") && version.err.isEmpty());
    }

    void onlyALibraryIsOpened()
    {
        const QString text = QDir(lib->dir()).filePath("notes.txt");
        testing::writeFile(text, "just some notes\n");
        for (const QStringList &args : {QStringList{"list"}, QStringList{"add", "--title", "t", "--category", "c"}}) {
            const Result r = cli(QStringList{"--library", text} + args, "code");
            QCOMPARE(r.status, 1);
            QVERIFY(r.out.isEmpty());
            QVERIFY(!r.err.isEmpty());
            QCOMPARE(testing::readFile(text), QByteArray("just some notes\n"));
        }
        const QString missing = QDir(lib->dir()).filePath("none.mdb");
        QCOMPARE(cli({"--library", missing, "add", "--title", "t", "--category", "c"}, "x").status, 1);
        QVERIFY(!QFileInfo::exists(missing));
        // A file: URI names the same library.
        QCOMPARE(cli({"--library", QUrl::fromLocalFile(lib->path()).toString(), "show", QString::number(alpha)}).out,
                 QByteArray("Call Zanzibar"));
        QCOMPARE(cli({"nosuchcommand"}).status, 2);
        QCOMPARE(cli({"--help"}).status, 0);
    }

    // A file name must look like what it is: no bidi or other control characters reach it.
    void exportAllKeepsControlsOutOfFileNames()
    {
        const qint32 g = lib->addCategory(QStringLiteral("cat\u2066\u0085x"));
        lib->addSnippet(QStringLiteral("abc\u202Egpj.exe"), g, QStringLiteral("code"), QString());
        const QString out = QDir(lib->dir()).filePath("out");
        QCOMPARE(run({"export-all", out}).status, 0);
        QStringList names;
        QDirIterator it(out, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next().mid(out.size() + 1);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            for (const QChar c : name)
                QVERIFY2(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F)
                             && !(c.unicode() >= 0x202A && c.unicode() <= 0x202E)
                             && !(c.unicode() >= 0x2066 && c.unicode() <= 0x2069),
                         qPrintable(name));
        QVERIFY2(names.filter(QStringLiteral("abc_gpj.exe")).size() == 1, qPrintable(names.join(' ')));
    }

    // The window gives a damaged library no writes; nor does add.
    void addRefusesADamagedLibrary()
    {
        for (int i = 0; i < 300; ++i)
            lib->addSnippet(QStringLiteral("s%1").arg(i), 1, QString(2000, QLatin1Char('x')), QString());
        testing::library().close();
        QFile file(lib->path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2 / 4096 * 4096));
        file.write(QByteArray(8192, '\xA5'));
        file.close();
        const Result r = run({"add", "--title", "t", "--category", "c"}, "code");
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("تالفة")), r.err.constData());
    }

    // A journal left by a cut write cannot be rolled back by a reading command: it says so.
    void listTellsOfALeftoverJournal()
    {
        const QString copy = QDir(lib->dir()).filePath("copy.mdb");
        {
            store::Database db(lib->path(), store::Database::NoFlags, QStringLiteral("journal"));
            db.exec("PRAGMA cache_size = 10");
            db.exec("BEGIN");
            for (int i = 0; i < 500; ++i)
                db.exec(QStringLiteral("INSERT INTO Code (Head, Groub, code) VALUES ('j', 1, '%1')")
                            .arg(QString(500, QLatin1Char('y'))));
            QVERIFY(QFile::copy(lib->path(), copy));
            QVERIFY(QFile::copy(lib->path() + "-journal", copy + "-journal"));
            db.exec("ROLLBACK");
        }
        const Result r = cli({"--library", copy, "list"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("copy.mdb-journal") && !r.err.contains("read-only")
                     && !r.err.contains(QStringLiteral("للقراءة فقط").toUtf8()),
                 r.err.constData());
    }

    // One rule for a category name: what add accepts, a package can carry.
    void addTakesCategoryNamesAPackageCanCarry()
    {
        QCOMPARE(run({"add", "--title", "t", "--category", QString(51, QLatin1Char('c'))}, "x").status, 1);
        QCOMPARE(run({"add", "--title", "t", "--category", QString(50, QLatin1Char('c'))}, "x").status, 0);
        const QString package = QDir(lib->dir()).filePath("p.cup");
        QCOMPARE(run({"package", "create", package, "--name", "n"}).status, 0);
    }

    void anAddIntoAViewIsNeverReportedDone()
    {
        const QString path = QDir(lib->dir()).filePath("view.mdb");
        {
            store::Database db(path, store::Database::NoFlags, QStringLiteral("viewlib"));
            db.exec("CREATE TABLE Groub (Groub INTEGER PRIMARY KEY, Caption TEXT)");
            db.exec("CREATE TABLE CodeRows (id INTEGER PRIMARY KEY, Head TEXT, Groub INTEGER, code TEXT, Learn TEXT, "
                    "User INTEGER)");
            db.exec("CREATE VIEW Code AS SELECT * FROM CodeRows");
            db.exec("CREATE TRIGGER swallow INSTEAD OF INSERT ON Code BEGIN SELECT 1; END");
        }
        const Result r = cli({"--library", path, "add", "--title", "t", "--category", "c"}, "code");
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("ليس جدولاً")), r.err.constData());
    }

    void aTeamLibraryIsOpenedByItsUri()
    {
        lib.reset();
        testing::TempPgDatabase db;
        // An empty database is not given tables from here: the window asks for that.
        const Result empty = cli({"--library", db.uri(), "list"});
        QCOMPARE(empty.status, 1);
        QVERIFY2(empty.err.contains("tamrisk"), empty.err.constData());
        testing::library().createSchema(db.uri());
        const qint32 c = testing::library().addCategory(QStringLiteral("فريق"));
        store::Snippet s;
        s.head = QStringLiteral("مشترك");
        s.groub = c;
        s.code = QStringLiteral("x = 1");
        const qint32 id = testing::library().addSnippet(s);
        testing::library().close();
        QCOMPARE(cli({"--library", db.uri(), "list"}).out, utf8(QStringLiteral("%1\tفريق\tمشترك\n").arg(id)));
        const Result added = cli({"--library", db.uri(), "add", "--title", "t", "--category", "فريق"}, "y");
        QCOMPARE(added.status, 0);
        QCOMPARE(cli({"--library", db.uri(), "list", "--user"}).out.count('\n'), 1);
    }

    void initGivesAnEmptyTeamDatabaseItsTables()
    {
        lib.reset();
        testing::TempPgDatabase db;
        // Not from a script without --yes: nobody could have said yes.
        const Result unasked = cli({"--library", db.uri(), "init"});
        QCOMPARE(unasked.status, 1);
        QCOMPARE(cli({"--library", db.uri(), "list"}).status, 1);
        const Result made = cli({"--library", db.uri(), "init", "--yes"});
        QVERIFY2(made.status == 0, made.err.constData());
        QVERIFY2(made.err.isEmpty(), made.err.constData()); // no server notices
        const Result again = cli({"--library", db.uri(), "init", "--yes"});
        QCOMPARE(again.status, 1);
        const Result added = cli({"--library", db.uri(), "add", "--title", "t", "--category", "c"}, "x = 1");
        QCOMPARE(added.status, 0);
        QCOMPARE(cli({"--library", db.uri(), "list"}).out, utf8(QStringLiteral("%1\tc\tt\n").arg(added.out.trimmed())));

        // Rows loaded with their own ids, as a bulk copy does: the next add takes a fresh one.
        db.exec(QStringLiteral(
            "INSERT INTO Code (id, Head, Groub, code) OVERRIDING SYSTEM VALUE "
            "SELECT g, 'copied ' || g, (SELECT min(Groub) FROM Groub), 'y' FROM generate_series(2, 40) g"));
        db.exec(QStringLiteral("INSERT INTO Groub (Groub, Caption) OVERRIDING SYSTEM VALUE VALUES (50, 'copied')"));
        const Result after = cli({"--library", db.uri(), "add", "--title", "new", "--category", "other"}, "z");
        QVERIFY2(after.status == 0, after.err.constData());
        QCOMPARE(after.out.trimmed().toInt(), 41);
        QCOMPARE(cli({"--library", db.uri(), "list", "--category", "other"}).out, QByteArray("41\tother\tnew\n"));
    }

    void aPasswordIsNeverShown()
    {
        const QStringList shapes = {
            "postgresql://u:S3cret@127.0.0.1:99999/team",
            "postgresql://u:S3cret@127.0.0.1:abc/team",
            "postgresql://u:S3cret@[::1/team",
            "postgresql://u:S3cret@my host/team",
            "postgresql://u:S3cret@127.0.0.1/te%am",
            "postgresql://u:S3c@ret/x@127.0.0.1:abc/team",
            "postgresql://u@127.0.0.1:abc/team?password=S3cret&sslmode=require",
            "postgresql://u@[::1/team?sslmode=require&password='S3cret x'",
        };
        for (const QString &uri : shapes) {
            const Result r = cli({"--library", uri, "list"});
            QCOMPARE(r.status, 1);
            QVERIFY(!r.err.isEmpty());
            QVERIFY2(!r.err.contains("S3c") && !r.out.contains("S3c"), r.err.constData());
            // What the window shows when it cannot open the library.
            store::Library library;
            try {
                store::openLibraryAt(library, uri, {});
                QFAIL("opened");
            } catch (const store::OpenLibraryError &e) {
                QVERIFY2(!e.location().contains("S3c") && !e.message().contains("S3c"), qPrintable(e.location()));
                QVERIFY(e.location().contains("127.0.0.1") || e.location().contains("::1")
                        || e.location().contains("my host"));
            }
            QVERIFY(!store::locationForDisplay(uri).contains("S3c"));
        }
        QCOMPARE(store::locationForDisplay("postgresql://u:S3cret@h:abc/team"), QString("postgresql://u@h:abc/team"));
    }

    void loadsNoGuiLibrary()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(TAMRISK_CLI)});
        QVERIFY(ldd.waitForFinished());
        const QByteArray libs = ldd.readAllStandardOutput();
        QVERIFY(libs.contains("libQt6Core"));
        QVERIFY(!libs.contains("libQt6Gui"));
        QVERIFY(!libs.contains("libQt6Widgets"));
    }
};

TAMRISK_TEST_MAIN(TestCli)
#include "tst_cli.moc"
