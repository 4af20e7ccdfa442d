#include "platform/linux/models/ModelCatalog.h"

#include "support/Files.h"
#include "support/SetVariable.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace platform;

namespace {

const QStringList engines{QStringLiteral("sherpa"), QStringLiteral("neural")};

/// JSON with single quotes, for legibility.
QByteArray json(QByteArray text) { return text.replace('\'', '"'); }

const QByteArray good = json(
    "{'id': 'one', 'kind': 'speech', 'version': '2', 'languages': ['en', 'pt-BR'], "
    "'weakerLanguages': ['pt-BR'], 'engine': 'sherpa', 'parameters': {'family': 'ctc'}, 'downloadSize': 5, "
    "'installedSize': 7, "
    "'licence': 'MIT', 'licenceAddress': 'https://licences.example/mit', 'publisher': 'somebody', "
    "'sizeClass': 'light', 'punctuates': true, "
    "'score': {'value': 84.5, 'measure': 'words', 'source': 'a paper'}, 'memory': 9, "
    "'files': [{'name': 'a/model.bin', 'address': 'https://models.example/model.bin.gz', 'packing': 'gzip', "
    "'size': 12, 'sha256': 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA'}]}");

QByteArray catalogOf(const QByteArray &entries, const QByteArray &mirrors = {}) {
    return "{\"form\": 1, \"models\": [" + entries + "], \"mirrors\": [" + mirrors + "]}";
}

ModelCatalog catalog(const QList<QByteArray> &contents) {
    QList<CatalogFile> files;
    for (const QByteArray &one : contents)
        files += CatalogFile{u"/somewhere/%1.json"_s.arg(files.size() + 1), one};
    return ModelCatalog(files, engines);
}

/// The good entry with one text in place of another.
QByteArray with(const QByteArray &before, const QByteArray &after) {
    QByteArray entry = good;
    Q_ASSERT(entry.contains(before));
    return entry.replace(before, after);
}

/// What an administrator of two places and a user add to the catalog.
class AddedCatalogs {
public:
    AddedCatalogs() {
        for (const QString &folder : {firstPlace, secondPlace, own})
            test::writeFile(fileIn(folder), {});
    }

    QString fileIn(const QString &folder) const {
        return m_home.filePath(folder + u"/Quillora/models.json"_s);
    }

    const QString firstPlace = u"first"_s; ///< counts more than the second
    const QString secondPlace = u"second"_s;
    const QString own = u"own"_s;

private:
    QTemporaryDir m_home;
    test::SetVariable m_places{"XDG_CONFIG_DIRS",
                               {m_home.filePath(firstPlace), m_home.filePath(secondPlace)}};
    test::SetVariable m_own{"XDG_CONFIG_HOME", {m_home.filePath(own)}};
};

} // namespace

class ModelCatalogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anEntryIsReadWhole() {
        const auto read = catalog({catalogOf(good)});
        QCOMPARE(read.omissions(), QStringList());
        QCOMPARE(read.entries().size(), 1);
        const auto &description = read.entries().first().description;
        QCOMPARE(description.id, u"one"_s);
        QCOMPARE(description.kind, ModelKind::speech);
        QCOMPARE(description.version, u"2"_s);
        QCOMPARE(description.languages, (QStringList{u"en"_s, u"pt-BR"_s}));
        QCOMPARE(description.weakerLanguages, QStringList{u"pt-BR"_s});
        QCOMPARE(description.engine, u"sherpa"_s);
        QCOMPARE(description.parameters, (QMap<QString, QString>{{u"family"_s, u"ctc"_s}}));
        QCOMPARE(description.downloadSize, 5);
        QCOMPARE(description.installedSize, 7);
        QCOMPARE(description.licence, u"MIT"_s);
        QCOMPARE(description.licenceAddress, QUrl(u"https://licences.example/mit"_s));
        QCOMPARE(description.publisher, u"somebody"_s);
        QCOMPARE(description.sizeClass, ModelSizeClass::light);
        QCOMPARE(description.punctuates, true);
        QCOMPARE(description.score, (ModelScore{84.5, u"words"_s, u"a paper"_s}));
        QCOMPARE(description.memory, 9);
        QCOMPARE(read.entries().first().files,
                 (QList<ModelFile>{{.name = u"a/model.bin"_s,
                                    .address = QUrl(u"https://models.example/model.bin.gz"_s),
                                    .packing = ModelPacking::gzip,
                                    .size = 12,
                                    .sha256 = QByteArray(64, 'a')}}));
    }

    void whatIsNotSaidStaysUnknown() {
        const auto read =
            catalog({catalogOf(json("{'id': 'one', 'kind': 'speech', 'version': '2', "
                                    "'languages': ['en'], 'engine': 'sherpa', "
                                    "'files': [{'name': 'm', 'address': 'https://models.example/m'}]}"))});
        QCOMPARE(read.entries().size(), 1);
        const auto &description = read.entries().first().description;
        QVERIFY(!description.downloadSize && !description.installedSize && !description.memory);
        QVERIFY(!description.punctuates && !description.score);
        QVERIFY(description.weakerLanguages.isEmpty());
        QCOMPARE(description.sizeClass, ModelSizeClass::unknown);
        QVERIFY(description.licence.isEmpty() && description.publisher.isEmpty());
        QVERIFY(description.licenceAddress.isEmpty());
        QVERIFY(!read.entries().first().files.first().size);
        QVERIFY(read.entries().first().files.first().sha256.isEmpty());
    }

    void ofWhichFilesAChecksumIsKnownIsSaid_data() {
        const QByteArray checksum(64, 'a');
        const auto filesWith = [](const QByteArray &first, const QByteArray &second) {
            const auto file = [](const QByteArray &name, const QByteArray &field) {
                return "{'name': '" + name + "', 'address': 'https://models.example/m', 'packing': 'gzip'" +
                       field + '}';
            };
            return "'files': [" + file("a", first) + ", " + file("b", second) + ']';
        };
        const auto indexOf = [](const QByteArray &form) {
            return "'index': {'form': '" + form +
                   "', 'address': 'https://models.example/list', 'files': 'https://models.example/', "
                   "'name': 'm', 'architecture': 'tiny'}";
        };
        const QByteArray sent = ", 'sha256': '" + checksum + '\'';
        const QByteArray content = ", 'contentSha256': '" + checksum + '\'';
        QTest::addColumn<QByteArray>("files");
        QTest::addColumn<ModelChecksums>("checksums");
        QTest::newRow("of all") << filesWith(sent, content) << ModelChecksums::all;
        QTest::newRow("of one") << filesWith(sent, {}) << ModelChecksums::some;
        QTest::newRow("of none") << filesWith({}, {}) << ModelChecksums::none;
        QTest::newRow("a list of checksums") << indexOf("checksums") << ModelChecksums::all;
        QTest::newRow("a list of translations") << indexOf("translations") << ModelChecksums::some;
    }
    void ofWhichFilesAChecksumIsKnownIsSaid() {
        QFETCH(const QByteArray, files);
        QFETCH(const ModelChecksums, checksums);
        const auto read = catalog({catalogOf(json("{'id': 'one', 'kind': 'speech', 'version': '2', "
                                                  "'languages': ['en'], 'engine': 'sherpa', " +
                                                  files + '}'))});
        QCOMPARE(read.omissions(), QStringList());
        QCOMPARE(read.entries().first().description.checksums, checksums);
    }

    void whereALicenceOfTheProgramsModelsCanBeReadIsSaidOfAllThatHaveIt() {
        const QMap<QString, QUrl> places{
            {u"CC-BY-4.0"_s, QUrl(u"https://creativecommons.org/licenses/by/4.0/"_s)},
            {u"MIT"_s, QUrl(u"https://spdx.org/licenses/MIT.html"_s)}};
        const ModelCatalog own({ModelCatalog::standardFiles().first()}, engines);
        QStringList linked;
        for (const auto &entry : own.entries()) {
            const auto &description = entry.description;
            QCOMPARE(description.licenceAddress, places.value(description.licence));
            if (!description.licenceAddress.isEmpty())
                linked += description.licence;
        }
        linked.removeDuplicates();
        QCOMPARE(linked, (QStringList{u"CC-BY-4.0"_s, u"MIT"_s}));
    }

    void anEntryThatDoesNotParseIsLeftOutAndNamed_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("fault");
        const auto row = [](const char *name, const QByteArray &entry, const QString &fault) {
            QTest::newRow(name) << entry << fault;
        };
        row("kind", with("\"speech\"", "\"spech\""), u"\"spech\" is not known here."_s);
        row("no version", with("\"version\": \"2\",", ""), u"The entry: \"version\" is not a text."_s);
        row("version that leads elsewhere", with("\"2\"", "\"../2\""), u"\"../2\" cannot name a folder."_s);
        row("hidden version", with("\"2\"", "\".2\""), u"\".2\" cannot name a folder."_s);
        row("no languages", with("[\"en\", \"pt-BR\"], \"weakerLanguages\": [\"pt-BR\"]", "[]"),
            u"It does not say which languages it hears."_s);
        row("language", with("\"en\"", "\"English\""), u"\"English\" is not the code of a language."_s);
        row("translation of three", with("\"speech\"", "\"translation\"").replace("\"en\"", "\"en\", \"fr\""),
            u"A translation has two languages, its source and its target."_s);
        row("weaker in another language", with("[\"pt-BR\"]", "[\"de\"]"),
            u"It is weaker in \"de\", which is not one of its languages."_s);
        row("size", with("\"size\": 12", "\"size\": 1.5"), u"A file: \"size\" is not a number of bytes."_s);
        row("negative size", with("\"size\": 12", "\"size\": -1"),
            u"A file: \"size\" is not a number of bytes."_s);
        row("short checksum", with("AAAA\"", "\""),
            u"A file: \"sha256\" is not a SHA-256 in hexadecimal digits."_s);
        row("empty checksum", with("\"" + QByteArray(64, 'A') + "\"", "\"\""),
            u"A file: \"sha256\" is not a SHA-256 in hexadecimal digits."_s);
        row("misspelt checksum", with("\"sha256\"", "\"sha265\""),
            u"A file: \"sha265\" is not known here."_s);
        row("http", with("https://models", "http://models"),
            u"A file: \"address\" is not an address that begins with \"https:\" and holds no password."_s);
        row("local file", with("https://models.example", "file://"),
            u"A file: \"address\" is not an address that begins with \"https:\" and holds no password."_s);
        row("password", with("https://models", "https://me:secret@models"),
            u"A file: \"address\" is not an address that begins with \"https:\" and holds no password."_s);
        row("licence over http", with("https://licences", "http://licences"),
            u"The entry: \"licenceAddress\" is not an address that begins with \"https:\" and holds no "
            u"password."_s);
        row("licence in a file",
            with("https://licences.example/mit", "file:///usr/share/common-licenses/GPL"),
            u"The entry: \"licenceAddress\" is not an address that begins with \"https:\" and holds no "
            u"password."_s);
        row("licence that is a program", with("https://licences.example/mit", "javascript:alert(1)"),
            u"The entry: \"licenceAddress\" is not an address that begins with \"https:\" and holds no "
            u"password."_s);
        row("licence with a password", with("https://licences", "https://me:secret@licences"),
            u"The entry: \"licenceAddress\" is not an address that begins with \"https:\" and holds no "
            u"password."_s);
        row("licence at no address", with("\"https://licences.example/mit\"", "7"),
            u"The entry: \"licenceAddress\" is not a text."_s);
        row("address of an unknown licence", with("\"licence\": \"MIT\", ", ""),
            u"It says where its licence can be read, but not which it is."_s);
        row("name that leads elsewhere", with("a/model.bin\"", "../model.bin\""),
            u"A file has a name that leads out of the model's folder."_s);
        row("checksum of no contents",
            with("\"gzip\"", "\"none\"").replace("\"sha256\"", "\"contentSha256\""),
            u"Only of a gzip file the contents have a checksum of their own."_s);
        row("parameter", with("\"ctc\"", "3"), u"The parameter \"family\" is not a text."_s);
        row("score without measure", with("\"measure\": \"words\",", ""),
            u"The score: \"measure\" is not a text."_s);
        row("no engine here", with("\"sherpa\"", "\"other\""), u"There is no engine \"other\" here."_s);
        row("twins",
            with("\"files\": [", json("'files': [{'name': 'A/MODEL.BIN', 'address': 'https://h/x'},")),
            u"Two of its files are called \"a/model.bin\"."_s);
        row("neither files nor index",
            json("{'id': 'one', 'kind': 'speech', 'version': '2', 'languages': ['en'], "
                 "'engine': 'sherpa'}"),
            u"It must have either files or an index."_s);
    }
    void anEntryThatDoesNotParseIsLeftOutAndNamed() {
        QFETCH(const QByteArray, entry);
        QFETCH(const QString, fault);
        const auto read = catalog({catalogOf(entry + ',' + QByteArray(good).replace("\"one\"", "\"two\""))});
        QCOMPARE(read.omissions(),
                 QStringList(u"The model one in /somewhere/1.json is left out. "_s + fault));
        QCOMPARE(read.entries().size(), 1);
        QVERIFY(read.find(u"two"_s));
        QVERIFY(!read.find(u"one"_s));
    }

    void anEntryWithoutANameIsNamedByItsNumber() {
        QCOMPARE(catalog({catalogOf("{}, {\"id\": \"../x\"}, 7")}).omissions(),
                 (QStringList{u"The model number 1 in /somewhere/1.json is left out. "
                              "The entry: \"id\" is not a text."_s,
                              u"The model number 2 in /somewhere/1.json is left out. "
                              "\"../x\" cannot name a folder."_s,
                              u"The model number 3 in /somewhere/1.json is left out. "
                              "The entry: \"id\" is not a text."_s}));
    }

    void aFileThatDoesNotParseLeavesTheOthersAlone_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty") << QByteArray() << u"illegal value at byte 0."_s;
        QTest::newRow("broken off") << QByteArray("{\"form\": 1")
                                    << u"invalid termination by number at byte 10."_s;
        QTest::newRow("a list") << QByteArray("[]") << u"It is not a JSON object."_s;
        QTest::newRow("another form")
            << QByteArray("{\"form\": 2}") << u"The catalog is of a form that is not known here."_s;
        QTest::newRow("misspelt") << QByteArray("{\"form\": 1, \"model\": []}")
                                  << u"The catalog: \"model\" is not known here."_s;
        QTest::newRow("large") << QByteArray((4 << 20) + 1, ' ') << u"It is too large."_s;
    }
    void aFileThatDoesNotParseLeavesTheOthersAlone() {
        QFETCH(const QByteArray, contents);
        QFETCH(const QString, fault);
        const auto read = catalog({catalogOf(good), contents});
        QCOMPARE(read.omissions(), QStringList(u"Everything in /somewhere/2.json is left out. "_s + fault));
        QCOMPARE(read.entries().size(), 1);
    }

    void aLaterFileOverridesInPlaceAndAdds() {
        const QByteArray two = QByteArray(good).replace("\"one\"", "\"two\"");
        const QByteArray three = QByteArray(good).replace("\"one\"", "\"three\"");
        const auto read = catalog({catalogOf(good + ',' + two),
                                   catalogOf(three + ',' + QByteArray(good).replace("\"2\"", "\"3\""))});
        QCOMPARE(read.omissions(), QStringList());
        QStringList found;
        for (const auto &entry : read.entries())
            found += entry.description.id + u' ' + entry.description.version;
        QCOMPARE(found, (QStringList{u"one 3"_s, u"two 2"_s, u"three 2"_s}));
    }

    void anOverrideThatDoesNotParseLeavesTheEarlierEntry() {
        const auto read = catalog({catalogOf(good), catalogOf(with("\"2\"", "3"))});
        QCOMPARE(read.omissions().size(), 1);
        QCOMPARE(read.find(u"one"_s)->description.version, u"2"_s);
    }

    void anIndexIsReadWhole() {
        const auto read = catalog({catalogOf(
            json("{'id': 'en-ru', 'kind': 'translation', 'version': '1', "
                 "'languages': ['en', 'ru'], 'engine': 'neural', 'index': {'form': 'translations', "
                 "'address': 'https://h/db.json', 'files': 'https://h/', 'name': 'en-ru', "
                 "'architecture': 'tiny'}}"))});
        QCOMPARE(read.omissions(), QStringList());
        QCOMPARE(read.entries().first().index,
                 (ModelIndex{ModelIndex::Form::translations, QUrl(u"https://h/db.json"_s),
                             QUrl(u"https://h/"_s), u"en-ru"_s, u"tiny"_s}));
    }

    void aMirrorIsReadAndItsAuthorityLiesBesideTheFile() {
        const auto read = catalog(
            {catalogOf({}, json("{'of': 'https://a/', 'address': 'https://b/c/', 'authority': 'ca.pem'}"))});
        QCOMPARE(read.omissions(), QStringList());
        QCOMPARE(read.mirrors(), (QList<ModelMirror>{{QUrl(u"https://a/"_s), QUrl(u"https://b/c/"_s),
                                                      u"/somewhere/ca.pem"_s}}));
    }

    void aMirrorOverHttpIsLeftOutAndNamed() {
        const auto read = catalog({catalogOf({}, json("{'of': 'https://a/', 'address': 'http://b/'}"))});
        QCOMPARE(read.mirrors(), QList<ModelMirror>());
        QCOMPARE(
            read.omissions(),
            QStringList(u"The mirror number 1 in /somewhere/1.json is left out. The mirror: \"address\" is "
                        "not an address that begins with \"https:\" and holds no password."_s));
    }

    void aMirrorThatWouldMatchHalfAHostIsLeftOut() {
        const auto read = catalog({catalogOf({}, json("{'of': 'https://a', 'address': 'https://b/'}"))});
        QCOMPARE(read.mirrors(), QList<ModelMirror>());
        QCOMPARE(read.omissions().size(), 1);
    }

    void theProgramsOwnCatalogComesFirstThenTheAdministratorsThenTheUsers() {
        const AddedCatalogs added;
        QStringList paths;
        for (const CatalogFile &file : ModelCatalog::standardFiles())
            paths += file.path;
        QCOMPARE(paths, (QStringList{u":/models/catalog.json"_s, added.fileIn(added.secondPlace),
                                     added.fileIn(added.firstPlace), added.fileIn(added.own)}));
    }

    void theUsersCatalogOverridesTheAdministrators() {
        const AddedCatalogs added;
        test::writeFile(added.fileIn(added.firstPlace), catalogOf(with("\"2\"", "\"administrator\"")));
        test::writeFile(added.fileIn(added.own), catalogOf(with("\"2\"", "\"user\"")));
        const ModelCatalog read(ModelCatalog::standardFiles(), engines);
        const auto *entry = read.find(u"one"_s);
        QVERIFY(entry);
        QCOMPARE(entry->description.version, u"user"_s);
    }

    void theProgramsOwnCatalogIsReadWithoutOmissions() {
        const auto own = ModelCatalog::standardFiles().first();
        const ModelCatalog read({own}, engines);
        QCOMPARE(read.omissions(), QStringList());
        QVERIFY(read.entries().size() >= 80);
    }

    void withoutItsEnginesTheProgramsOwnCatalogIsEmptyAndSaysSo() {
        const auto own = ModelCatalog::standardFiles().first();
        const ModelCatalog read({own}, {});
        QVERIFY(read.entries().isEmpty());
        QVERIFY(read.omissions().contains(
            u"The model silero-vad in :/models/catalog.json is left out. There is no engine \"sherpa\" here."_s));
    }
};

QTEST_GUILESS_MAIN(ModelCatalogTest)
#include "ModelCatalogTest.moc"
