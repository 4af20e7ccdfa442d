#include "platform/linux/models/Download.h"

#include "platform/linux/LinuxMainQueue.h"
#include "support/BadCertificates.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/PackedFiles.h"
#include "support/RawHttpServer.h"
#include "support/TunnelProxy.h"
#include "support/WithoutSuperuser.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace platform;
using namespace std::chrono_literals;
using test::RawHttpServer;
using After = test::RawHttpServer::After;

namespace {

const QByteArray tagged = "ETag: \"one\"\r\n";

/// The head of an answer, and as much of its body as is wanted.
QByteArray answer(int status, const QByteArray &headerLines, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n" + headerLines + "\r\n" + body;
}

QByteArray length(qsizetype bytes) { return "Content-Length: " + QByteArray::number(bytes) + "\r\n"; }

QByteArray rest(qsizetype first, qsizetype total) {
    return "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(total - 1) + '/' +
           QByteArray::number(total) + "\r\n" + length(total - first);
}

} // namespace

/// Files from a real HTTPS server whose authority this test makes and trusts.
class DownloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_authority.trustHere(); }
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<RawHttpServer>(m_identity);
        m_mirrors = Mirrors();
        m_proxies = std::make_unique<SystemProxies>(m_queue);
        m_patience = {.silence = 30s, .firstPause = 1ms, .mostFailures = 3};
        m_file = {.name = u"model.bin"_s, .address = m_server->url(u"/model.bin"_s)};
    }
    void cleanup() {
        m_download.reset();
        m_server.reset();
        m_home.reset();
    }

    void aFileComesWhole() {
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
    }

    void whatCameWholeIsNotAskedForAgain() {
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        m_download.reset();
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QCOMPARE(m_server->requests().size(), 1);
    }

    void whatCameWholeInAnotherSizeIsAskedForAgain() {
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        m_file.size = 5;
        m_server->answer(RawHttpServer::response(200, "other"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "other");
    }

    void aLargeFileComesWholeAndTellsHowFarItIs() {
        const QByteArray large(5 << 20, 'x');
        m_server->answer(RawHttpServer::response(200, large));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), large);
        QCOMPARE(m_download->totalBytes(), large.size());
        QCOMPARE(m_download->receivedBytes(), large.size());
    }

    void nothingOfTheUserOrTheInstallationIsSent() {
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(RawHttpServer::headerLines(m_server->requests().first()),
                 (QList<QByteArray>{"Host: 127.0.0.1:" + QByteArray::number(m_server->port()),
                                    "User-Agent: Quillora", "Accept-Language: en",
                                    "Accept-Encoding: identity", "Connection: Keep-Alive"}));
    }

    void cookiesAreForgotten() {
        m_server->answer(RawHttpServer::response(503, "", "Set-Cookie: id=7\r\n"));
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(m_server->requests().size(), 2);
        QVERIFY(RawHttpServer::headerLines(m_server->requests().last(), "Cookie").isEmpty());
    }

    void whatBreaksOffGoesOnWhereItWas_data() {
        QTest::addColumn<After>("after");
        QTest::newRow("closed") << After::close;
        QTest::newRow("reset") << After::reset;
    }
    void whatBreaksOffGoesOnWhereItWas() {
        QFETCH(const After, after);
        m_server->answer(answer(200, tagged + length(7), "wei"), After::keepOpen);
        const auto fetched = begin();
        QVERIFY(waitUntil([&] { return m_download->receivedBytes() == 3; }));
        m_server->answer(answer(206, tagged + rest(3, 7), "ghts"));
        after == After::close ? m_server->close() : m_server->reset();
        QVERIFY(waitUntil([&] { return fetched->has_value(); }));
        QCOMPARE(**fetched, QString());
        QCOMPARE(contents(), "weights");
        const auto request = m_server->requests().last();
        QCOMPARE(RawHttpServer::headerLines(request, "Range"), QList<QByteArray>{"Range: bytes=3-"});
        QCOMPARE(RawHttpServer::headerLines(request, "If-Range"), QList<QByteArray>{"If-Range: \"one\""});
    }

    void whatWasBrokenOffHereGoesOnLater() {
        breakOff("wei", 7);
        m_server->answer(answer(206, tagged + rest(3, 7), "ghts"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QCOMPARE(RawHttpServer::headerLines(m_server->requests().last(), "Range"),
                 QList<QByteArray>{"Range: bytes=3-"});
    }

    void aServerThatIgnoresRangesStartsOver() {
        breakOff("wei", 7);
        m_server->answer(answer(200, tagged + length(7), "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
    }

    void aFileThatChangedMeanwhileStartsOver() {
        breakOff("wei", 7);
        m_server->answer(answer(200, "ETag: \"two\"\r\n" + length(5), "other"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "other");
    }

    void aRestOfSomethingElseIsNotTaken_data() {
        QTest::addColumn<QByteArray>("lie");
        QTest::newRow("another tag") << answer(206, "ETag: \"two\"\r\n" + rest(3, 7), "XXXX");
        QTest::newRow("another place") << answer(206, tagged + rest(2, 7), "XXXXX");
        QTest::newRow("no place") << answer(206, tagged + length(4), "XXXX");
        QTest::newRow("not satisfiable") << answer(416, "Content-Range: bytes */2\r\n" + length(0), "");
    }
    void aRestOfSomethingElseIsNotTaken() {
        QFETCH(const QByteArray, lie);
        breakOff("wei", 7);
        m_server->answer(lie);
        m_server->answer(answer(200, tagged + length(7), "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QVERIFY(RawHttpServer::headerLines(m_server->requests().last(), "Range").isEmpty());
    }

    void withoutATagItStartsOver_data() {
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("weak") << QByteArray("ETag: W/\"one\"\r\n");
    }
    void withoutATagItStartsOver() {
        QFETCH(const QByteArray, tag);
        m_server->answer(answer(200, tag + length(7), "wei"), After::close);
        m_server->answer(answer(200, tag + length(7), "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QVERIFY(RawHttpServer::headerLines(m_server->requests().last(), "Range").isEmpty());
    }

    void whatCameOfAnotherAddressIsNotGoneOnWith() {
        breakOff("wei", 7);
        m_file.address = m_server->url(u"/another"_s);
        m_server->answer(RawHttpServer::response(200, "another"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "another");
        QVERIFY(RawHttpServer::headerLines(m_server->requests().last(), "Range").isEmpty());
    }

    void aServerThatNeverFinishesIsGivenUp() {
        m_patience.mostFailures = 2;
        for (int time = 0; time < 10; ++time)
            m_server->answer(answer(200, length(7), ""), After::close);
        QCOMPARE(fetch(), u"127.0.0.1 closed the connection before its answer was complete."_s);
        QCOMPARE(m_server->requests().size(), 3);
    }

    void anotherLengthThanExpectedIsRefusedAtOnce_data() {
        QTest::addColumn<int>("announced");
        QTest::newRow("longer") << 8;
        QTest::newRow("shorter") << 6;
    }
    void anotherLengthThanExpectedIsRefusedAtOnce() {
        QFETCH(int, announced);
        m_patience = {.silence = 1s, .firstPause = 1ms, .mostFailures = 0};
        m_file.size = 7;
        m_server->answer(answer(200, length(announced), "wei")); // and nothing more
        QCOMPARE(fetch(), u"What 127.0.0.1 sends is not 7 bytes long, as it should be."_s);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void whatGoesOnBeyondItsLengthIsRefused() {
        m_file.size = 7;
        m_server->answer(answer(200, {}, "weights and more"), After::close);
        QCOMPARE(fetch(), u"What 127.0.0.1 sends is not 7 bytes long, as it should be."_s);
        QCOMPARE(contents(), "");
    }

    void whatEndsBeforeItsLengthIsBrokenOff() {
        m_patience.mostFailures = 0;
        m_file.size = 7;
        m_server->answer(answer(200, {}, "wei"), After::close);
        QCOMPARE(fetch(), u"127.0.0.1 closed the connection before its answer was complete."_s);
    }

    void withoutLengthAndChecksumNobodyKnowsTheEnd() {
        m_server->answer(answer(200, {}, "weights"), After::close);
        QCOMPARE(fetch(), u"127.0.0.1 does not say how much it sends."_s);
    }

    void whatIsSentPackedIsNotInflated() {
        const auto packed = test::gzipped("weights"); // which has the time in it
        m_server->answer(RawHttpServer::response(200, packed, "Content-Encoding: gzip\r\n"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), packed);
    }

    void aRedirectToAnotherHostIsFollowed_data() {
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }
    void aRedirectToAnotherHostIsFollowed() {
        QFETCH(const int, status);
        RawHttpServer other(m_authority.issue(u"localhost"_s));
        m_server->answer(redirect(status, other.url(u"/signed?key=1"_s, u"localhost"_s).toEncoded()));
        other.answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QVERIFY(RawHttpServer::headerLines(other.requests().first(), "Referer").isEmpty());
    }

    void aRelativeRedirectIsFollowed() {
        m_server->answer(redirect(302, "/elsewhere"));
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QVERIFY(m_server->requests().last().startsWith("GET /elsewhere "));
    }

    void anUnsafeRedirectIsRefused_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("http") << QByteArray("http://127.0.0.1/");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("data") << QByteArray("data:text/plain,hello");
        QTest::newRow("password") << QByteArray("https://me:secret@127.0.0.1/");
        QTest::newRow("none") << QByteArray();
    }
    void anUnsafeRedirectIsRefused() {
        QFETCH(const QByteArray, target);
        m_server->answer(redirect(302, target));
        QCOMPARE(fetch(), u"127.0.0.1 redirects to an address that is not safe."_s);
        QCOMPARE(m_server->requests().size(), 1);
    }

    void aRedirectInACircleEnds() {
        for (int time = 0; time < 10; ++time)
            m_server->answer(redirect(302, "/model.bin"));
        QCOMPARE(fetch(), u"127.0.0.1 redirects without end."_s);
        QCOMPARE(m_server->requests().size(), 6);
    }

    void aRefusalIsNotAskedAgain_data() {
        QTest::addColumn<int>("status");
        for (const int status : {400, 401, 403, 404, 410})
            QTest::addRow("%d", status) << status;
    }
    void aRefusalIsNotAskedAgain() {
        QFETCH(const int, status);
        m_server->answer(RawHttpServer::response(status, "<html>no</html>"));
        QCOMPARE(fetch(), u"127.0.0.1 answered with the error %1."_s.arg(status));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(contents(), "");
    }

    void whatMayPassIsAskedAgain_data() {
        QTest::addColumn<int>("status");
        for (const int status : {408, 429, 500, 502, 503, 504})
            QTest::addRow("%d", status) << status;
    }
    void whatMayPassIsAskedAgain() {
        QFETCH(const int, status);
        m_server->answer(RawHttpServer::response(status, "<html>later</html>"));
        m_server->answer(RawHttpServer::response(200, "weights"));
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
    }

    void aServerThatStaysIllIsGivenUp() {
        for (int time = 0; time < 10; ++time)
            m_server->answer(RawHttpServer::response(500, ""));
        QCOMPARE(fetch(), u"127.0.0.1 answered with the error 500."_s);
        QCOMPARE(m_server->requests().size(), 1 + m_patience.mostFailures);
    }

    void aServerThatAsksForTimeGetsIt() {
        m_server->answer(RawHttpServer::response(429, "", "Retry-After: 1\r\n"));
        m_server->answer(RawHttpServer::response(200, "weights"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fetch(), QString());
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    }

    void aServerThatAsksForTooMuchTimeGetsLess() {
        m_patience.longestPause = 300ms;
        m_server->answer(RawHttpServer::response(429, "", "Retry-After: Thu, 31 Dec 2150 23:59:59 GMT\r\n"));
        m_server->answer(RawHttpServer::response(200, "weights"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fetch(), QString());
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    }

    void aSlowDripArrives() {
        m_patience = {.silence = 5s, .firstPause = 1ms, .mostFailures = 0};
        m_server->answer(answer(200, length(20), ""));
        QTimer drip;
        connect(&drip, &QTimer::timeout, this, [&] {
            if (m_server->requests().size() == 1)
                m_server->send("x");
        });
        drip.start(5);
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), QByteArray(20, 'x'));
        QCOMPARE(m_server->requests().size(), 1);
    }

    void aServerThatFallsSilentIsGivenUp() {
        m_patience = {.silence = 1s, .firstPause = 1ms, .mostFailures = 0};
        m_server->answer(answer(200, length(7), "wei"));
        QCOMPARE(fetch(), u"127.0.0.1 sent nothing for 1 seconds."_s);
    }

    void aServerThatNeverAnswersIsGivenUp() {
        m_patience = {.silence = 1s, .firstPause = 1ms, .mostFailures = 0};
        QCOMPARE(fetch(), u"127.0.0.1 sent nothing for 1 seconds."_s);
    }

    void aServerThatIsGoneIsGivenUp() {
        m_server.reset();
        QCOMPARE(fetch(), u"Could not connect to 127.0.0.1: connection refused."_s);
    }

    void whoCannotBeReachedIsNamedWhileItIsTriedAgain() {
        m_patience = {.firstPause = 1ms, .mostFailures = 20};
        m_server.reset();
        const auto outcome = begin();
        QCOMPARE(m_download->obstacle(), QString());
        QVERIFY(waitUntil([&] { return !m_download->obstacle().isEmpty(); }));
        QCOMPARE(m_download->obstacle(), u"Could not connect to 127.0.0.1: connection refused."_s);
        QVERIFY(!outcome->has_value());
    }

    void whoFailedToBeReachedOnceIsNotNamedYet() {
        m_patience = {.firstPause = 1ms, .mostFailures = 1, .unreachedTimes = 3};
        m_server.reset();
        QCOMPARE(fetch(), u"Could not connect to 127.0.0.1: connection refused."_s);
        QCOMPARE(m_download->obstacle(), QString());
    }

    void whoAnswersCanBeReachedHoweverIll() {
        m_patience = {.firstPause = 1ms, .mostFailures = 3, .unreachedTimes = 1};
        for (int time = 0; time < 4; ++time)
            m_server->answer(RawHttpServer::response(500, ""));
        QCOMPARE(fetch(), u"127.0.0.1 answered with the error 500."_s);
        QCOMPARE(m_download->obstacle(), QString());
    }

    void badCertificatesAreErrorsAndNothingIsSent_data() { test::addBadCertificates(m_authority); }
    void badCertificatesAreErrorsAndNothingIsSent() {
        QFETCH(const QSslConfiguration, identity);
        QFETCH(const QString, fault);
        RawHttpServer server(identity);
        m_file.address = server.url(u"/model.bin"_s);
        QCOMPARE(fetch(), u"Could not connect securely to 127.0.0.1: "_s + fault + u'.');
        QCOMPARE(server.received(), "");
        QCOMPARE(server.connectionCount(), 1);
    }

    void aServerWithoutTlsIsAnError() {
        RawHttpServer server;
        m_patience = {.silence = 1s, .firstPause = 1ms, .mostFailures = 0};
        m_file.address = server.url(u"/model.bin"_s);
        m_file.address.setScheme(u"https"_s);
        QCOMPARE(fetch(), u"127.0.0.1 sent nothing for 1 seconds."_s);
        QVERIFY(!server.received().contains("GET"));
    }

    void aMirrorIsAskedInPlaceOfThePublisher() {
        const test::ThrowAwayAuthority own;
        RawHttpServer mirror(own.issue(u"127.0.0.1"_s));
        mirror.answer(RawHttpServer::response(200, "weights"));
        mirrorBy(mirror, own);
        m_file.address = QUrl(u"https://publisher.example/models/a%20b/model.bin"_s);
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QVERIFY(mirror.requests().first().startsWith("GET /copy/a%20b/model.bin "));
    }

    void aMirrorsAuthorityIsTrustedForNobodyElse() {
        const test::ThrowAwayAuthority own;
        RawHttpServer mirror(own.issue(u"127.0.0.1"_s));
        mirrorBy(mirror, own);
        RawHttpServer other(own.issue(u"127.0.0.1"_s));
        other.answer(RawHttpServer::response(200, "weights"));
        mirror.answer(redirect(302, other.url(u"/x"_s).toEncoded()));
        m_file.address = QUrl(u"https://publisher.example/models/model.bin"_s);
        QCOMPARE(fetch(), u"Could not connect securely to 127.0.0.1: the server's certificate comes from an "
                          "authority that this computer does not trust."_s);
        QCOMPARE(other.received(), "");
    }

    void aMirrorWhoseAuthorityCannotBeReadIsNotTrusted() {
        m_mirrors = Mirrors({{QUrl(u"https://publisher.example/models/"_s), m_server->url(u"/copy/"_s),
                              m_home->filePath(u"no such file"_s)}});
        m_file.address = QUrl(u"https://publisher.example/models/model.bin"_s);
        QVERIFY(fetch().startsWith(u"Could not connect securely to 127.0.0.1"));
        QCOMPARE(m_server->received(), "");
    }

    void whatIsBehindAProxyComesThroughItsTunnel() {
        RawHttpServer publisher(m_authority.issue(u"publisher.example"_s));
        publisher.answer(RawHttpServer::response(200, "weights"));
        test::TunnelProxy proxy(publisher.port());
        goThrough(proxy.address());
        m_file.address = QUrl(u"https://publisher.example/model.bin"_s);
        QCOMPARE(fetch(), QString());
        QCOMPARE(contents(), "weights");
        QCOMPARE(proxy.requests.size(), 1);
        QVERIFY(proxy.requests.first().startsWith("CONNECT publisher.example:443 HTTP/1.1\r\n"));
        QVERIFY(!proxy.sent.isEmpty() && !proxy.sent.contains("model.bin"));
    }

    void aProxyThatRefusesTheTunnelIsSaidSo() {
        RawHttpServer proxy;
        proxy.answer(RawHttpServer::response(403, "no"), After::close);
        goThrough(proxy.url(u"/"_s).toEncoded());
        m_patience.mostFailures = 0;
        m_file.address = QUrl(u"https://publisher.example/model.bin"_s);
        QCOMPARE(fetch(),
                 u"The connection to publisher.example through the proxy server 127.0.0.1 failed."_s);
    }

    void aFolderThatCannotBeWrittenToIsSaidSo() {
        QVERIFY(QFile::setPermissions(m_home->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const test::WithoutSuperuser ordinary;
        QCOMPARE(fetch(), u"\"model.bin\" could not be written: Permission denied."_s);
        QCOMPARE(m_server->connectionCount(), 0);
    }

private:
    QString path() const { return m_home->filePath(u"0"_s); }
    QByteArray contents() const { return test::readFile(path()); }
    static bool waitUntil(const std::function<bool()> &condition) {
        return test::ChildProcess::waitUntil(condition, 30000);
    }
    void goThrough(const QByteArray &proxy) {
        m_proxies = std::make_unique<SystemProxies>(
            m_queue, [proxy] { return [proxy](const QByteArray &) { return QList<QByteArray>{proxy}; }; });
    }
    static QByteArray redirect(int status, const QByteArray &target) {
        return RawHttpServer::response(status, "", "Location: " + target + "\r\n");
    }
    void mirrorBy(const RawHttpServer &mirror, const test::ThrowAwayAuthority &authority) {
        test::writeFile(m_home->filePath(u"ca.pem"_s), authority.certificate().toPem());
        m_mirrors = Mirrors({{QUrl(u"https://publisher.example/models/"_s), mirror.url(u"/copy/"_s),
                              m_home->filePath(u"ca.pem"_s)}});
    }

    /// Begins the download; the result is the sentence of its fault once it has ended, null if there is none.
    std::shared_ptr<std::optional<QString>> begin() {
        auto outcome = std::make_shared<std::optional<QString>>();
        m_download = std::make_unique<Download>(m_file, path(),
                                                DownloadGround{m_queue, *m_proxies, m_mirrors, m_patience},
                                                Download::Listener{.ended = [outcome](const auto &fault) {
                                                    *outcome = fault ? fault->errorDescription() : QString();
                                                }});
        m_download->start();
        return outcome;
    }
    QString fetch() {
        const auto outcome = begin();
        return waitUntil([&] { return outcome->has_value(); }) ? **outcome : u"it did not end"_s;
    }

    /// Leaves a download behind that has got some of its bytes.
    void breakOff(const QByteArray &some, qsizetype total) {
        m_server->answer(answer(200, tagged + length(total), some));
        begin();
        QVERIFY(waitUntil([&] { return m_download->receivedBytes() == some.size(); }));
        m_download.reset();
        QVERIFY(waitUntil([&] { return m_server->openConnectionCount() == 0; }));
    }

    const test::ThrowAwayAuthority m_authority;
    const QSslConfiguration m_identity = m_authority.issue(u"127.0.0.1"_s);
    LinuxMainQueue m_queue;
    std::unique_ptr<SystemProxies> m_proxies;
    Mirrors m_mirrors;
    DownloadPatience m_patience;
    ModelFile m_file;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<RawHttpServer> m_server;
    std::unique_ptr<Download> m_download;
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "DownloadTest.moc"
