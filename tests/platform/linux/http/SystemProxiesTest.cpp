#include "platform/linux/http/SystemProxies.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/http/HttpConnection.h"
#include "platform/linux/http/HttpExchange.h"
#include "support/AuthorizedPost.h"
#include "support/RawHttpServer.h"
#include "support/RealHttpPlatform.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace std::chrono_literals;
using platform::HttpResponse;
using platform::SystemProxies;
using test::RawHttpServer;
using After = test::RawHttpServer::After;
using Outcome = test::Outcome<HttpResponse>;

namespace {

/// Where nobody listens.
const QByteArray nobody = "127.0.0.1:9";

/// A port of this machine whose queue of connections is full: the next is neither taken nor refused.
class SilentListener {
public:
    SilentListener() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto *raw = reinterpret_cast<sockaddr *>(&address);
        if (::bind(m_socket, raw, size) || ::listen(m_socket, 0) || ::getsockname(m_socket, raw, &size))
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        for (QTcpSocket &guest : m_guests)
            guest.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_guests[0].waitForConnected())
            throw std::runtime_error("cannot fill the queue");
    }
    ~SilentListener() { ::close(m_socket); }

    quint16 port() const { return m_port; }

private:
    int m_socket;
    quint16 m_port = 0;
    std::array<QTcpSocket, 4> m_guests;
};

/// A system that names the proxies it was given, and does not answer for hosts called "stuck" until they are
/// released; those called "stuck.once" only the first time.
class ScriptedSystem : public std::enable_shared_from_this<ScriptedSystem> {
public:
    SystemProxies::MakeAsk makeAsk() {
        return [self = shared_from_this()] {
            ++self->m_askerCount;
            return [self](const QByteArray &address) { return self->answer(address); };
        };
    }

    QList<QByteArray> names{"direct://"};

    QList<QByteArray> asked() const {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    int askerCount() const { return m_askerCount; }

    void release() {
        m_isReleased = true;
        m_isReleased.notify_all();
    }

private:
    QList<QByteArray> answer(const QByteArray &address) {
        const bool isAnsweredNow = [&] {
            const std::lock_guard lock(m_mutex);
            const bool wasAsked = m_asked.contains(address);
            m_asked += address;
            return !address.contains("stuck") || (wasAsked && address.contains("once"));
        }();
        if (!isAnsweredNow)
            m_isReleased.wait(false);
        return names;
    }

    mutable std::mutex m_mutex;
    QList<QByteArray> m_asked;
    std::atomic<int> m_askerCount = 0;
    std::atomic<bool> m_isReleased = false;
};

} // namespace

/// Which proxies are found, and in which order they are tried, on a system that a test scripts.
class SystemProxiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_platform = std::make_unique<test::RealHttpPlatform>();
        m_system = std::make_shared<ScriptedSystem>();
        m_proxies = std::make_unique<SystemProxies>(m_platform->queue, m_system->makeAsk());
    }
    void cleanup() {
        m_system->release();
        m_proxies.reset();
        m_platform.reset();
    }

    // Looking for them.

    void nobodyIsToldMoreThanSchemeHostAndPort_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("everything")
            << u"https://me:secret@api.quillora.example:8443/secret?key=secret#secret"_s
            << QByteArray("https://api.quillora.example:8443/");
        QTest::newRow("no port") << u"http://secret@api.quillora.example/v1?secret"_s
                                 << QByteArray("http://api.quillora.example/");
        QTest::newRow("IPv6") << u"https://[2001:db8::1]:8443/secret"_s
                              << QByteArray("https://[2001:db8::1]:8443/");
    }
    void nobodyIsToldMoreThanSchemeHostAndPort() {
        QFETCH(QString, url);
        QFETCH(QByteArray, told);
        find(url);
        QCOMPARE(m_system->asked(), QList<QByteArray>{told});
    }

    void whatTheSystemNamesIsUnderstood_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QNetworkProxy>("proxy");
        QTest::newRow("HTTP") << QByteArray("http://a.example:3128")
                              << QNetworkProxy(QNetworkProxy::HttpProxy, u"a.example"_s, 3128);
        QTest::newRow("with a password")
            << QByteArray("http://user:p%40ss@a.example:8080")
            << QNetworkProxy(QNetworkProxy::HttpProxy, u"a.example"_s, 8080, u"user"_s, u"p@ss"_s);
        QTest::newRow("SOCKS") << QByteArray("socks://a.example:1080")
                               << QNetworkProxy(QNetworkProxy::Socks5Proxy, u"a.example"_s, 1080);
        QTest::newRow("none") << QByteArray("direct://") << QNetworkProxy(QNetworkProxy::NoProxy);
    }
    void whatTheSystemNamesIsUnderstood() {
        QFETCH(QByteArray, name);
        QFETCH(QNetworkProxy, proxy);
        m_system->names = {"socks4://b.example:1", name};
        QCOMPARE(find(u"https://api.quillora.example/"_s), proxy);
    }

    void oneThreadServesOneLookupAfterTheOther() {
        for (int i = 0; i < 5; ++i)
            find(u"https://api.quillora.example/"_s);
        QCOMPARE(m_system->askerCount(), 1);
    }

    void aStuckLookupDoesNotHoldUpTheNext() {
        getStuck();
        QCOMPARE(find(u"https://api.quillora.example/"_s), QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void aLookupThatComesThroughLateIsAnsweredAfterAll() {
        const auto late = getStuck();
        find(u"https://api.quillora.example/"_s);
        m_system->release();
        QVERIFY(m_platform->waitUntil([&] { return late->has_value(); }));
    }

    void aLookupJoinsTheSameOneThatIsUnderWay() {
        const auto first = getStuck();
        const auto second = startFinding(u"https://stuck.example/other"_s);
        find(u"https://api.quillora.example/"_s);
        QCOMPARE(m_system->asked(),
                 (QList<QByteArray>{"https://stuck.example/", "https://api.quillora.example/"}));
        m_system->release();
        QVERIFY(m_platform->waitUntil([&] { return first->has_value() && second->has_value(); }));
        QCOMPARE(m_system->asked().size(), 2);
    }

    void aLookupThatRanOutOfTimeIsAnErrorAndIsNotJoined() {
        const auto late = getStuck();
        m_platform->queue.advance(10s - 1ms);
        QVERIFY(!late->has_value());
        m_platform->queue.advance(1ms);
        QCOMPARE(error(late),
                 u"Could not find out within 10 seconds which proxy server leads to stuck.example."_s);
        const auto next = getStuck();
        QCOMPARE(m_system->askerCount(), 2);
        m_system->release();
        QVERIFY(m_platform->waitUntil([&] { return next->has_value(); }));
        QCOMPARE(std::get<QNetworkProxy>(**next), QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(m_platform->queue.delayedCount(), 0);
    }

    void whoJoinedALookupThatRanOutOfTimeIsAskedForAnew() {
        const auto late = getStuck(u"stuck.once.example"_s);
        m_platform->queue.advance(5s);
        const auto joined = startFinding(u"https://stuck.once.example/other"_s);
        m_platform->queue.advance(5s);
        QCOMPARE(error(late),
                 u"Could not find out within 10 seconds which proxy server leads to stuck.once.example."_s);
        QVERIFY(m_platform->waitUntil([&] { return joined->has_value(); }));
        QCOMPARE(std::get<QNetworkProxy>(**joined), QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(m_system->asked().size(), 2);
    }

    void aLookupThatFindsEveryThreadStuckRunsOutOfTimeToo() {
        getAllStuck();
        const auto oneTooMany = startFinding(u"https://api.quillora.example/"_s);
        m_platform->queue.advance(10s);
        QCOMPARE(error(oneTooMany),
                 u"Could not find out within 10 seconds which proxy server leads to api.quillora.example."_s);
        QCOMPARE(m_system->askerCount(), SystemProxies::mostThreads);
    }

    void aLookupThatFindsEveryThreadStuckIsMadeOnceOneIsFree() {
        getAllStuck();
        const auto oneTooMany = startFinding(u"https://api.quillora.example/"_s);
        m_system->release();
        QVERIFY(m_platform->waitUntil([&] { return oneTooMany->has_value(); }));
        QCOMPARE(std::get<QNetworkProxy>(**oneTooMany), QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(m_system->askerCount(), SystemProxies::mostThreads);
    }

    void theEndDoesNotWaitForThoseThatAreStuck() {
        getAllStuck();
        QElapsedTimer clock;
        clock.start();
        m_proxies.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // Trying them.

    void aProxyThatCannotBeReachedIsPassedOver_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("HTTP") << "http://" + nobody;
        QTest::newRow("SOCKS") << "socks://" + nobody;
    }
    void aProxyThatCannotBeReachedIsPassedOver() {
        QFETCH(QByteArray, name);
        RawHttpServer proxy;
        proxy.answer(RawHttpServer::response(200, "by proxy"));
        m_system->names = {name, address(proxy), "direct://"};
        QCOMPARE(ask(u"http://api.quillora.example/v1"_s)->value().body, "by proxy");
        QVERIFY(proxy.requests().first().startsWith("POST http://api.quillora.example/v1 HTTP/1.1\r\n"));
        QCOMPARE(proxy.requests().size(), 1);
    }

    void soIsOneForATunnel() {
        RawHttpServer proxy;
        proxy.answer(RawHttpServer::response(403, "no"), After::close);
        m_system->names = {"http://" + nobody, address(proxy)};
        ask(u"https://api.quillora.example/v1"_s);
        QVERIFY(proxy.requests().first().startsWith("CONNECT api.quillora.example:443 HTTP/1.1\r\n"));
        QVERIFY(!proxy.received().contains("secret"));
    }

    void theDirectWayIsTakenWhereItStands() {
        RawHttpServer server;
        server.answer(RawHttpServer::response(200, "direct"));
        m_system->names = {"http://" + nobody, "direct://"};
        // An address of this machine that does not look like one.
        QCOMPARE(ask(server.url(u"/v1"_s, u"0.0.0.0"_s).toString())->value().body, "direct");
        QCOMPARE(server.requests().size(), 1);
    }

    void theDirectWayIsNotTakenWhereItDoesNotStand() {
        RawHttpServer server;
        m_system->names = {"http://" + nobody};
        QCOMPARE(ask(server.url(u"/v1"_s, u"0.0.0.0"_s).toString())->error(),
                 u"Could not connect to 0.0.0.0 through the proxy server 127.0.0.1: connection refused."_s);
        QCOMPARE(server.connectionCount(), 0);
    }

    void aProxyThatAnswersHasDecided() {
        RawHttpServer first;
        RawHttpServer second;
        first.answer(RawHttpServer::response(502, "no"));
        m_system->names = {address(first), address(second), "direct://"};
        QCOMPARE(ask(u"http://api.quillora.example/v1"_s)->value().statusCode, 502);
        QCOMPARE(second.connectionCount(), 0);
    }

    void aProxyThatRefusesATunnelHasDecided() {
        RawHttpServer first;
        RawHttpServer second;
        first.answer(RawHttpServer::response(403, "no"), After::close);
        m_system->names = {address(first), address(second), "direct://"};
        QVERIFY(!ask(u"https://api.quillora.example/v1"_s)->error().isEmpty());
        QCOMPARE(second.connectionCount(), 0);
    }

    void aProxyThatDiesWithTheRequestHasDecided() {
        RawHttpServer first;
        RawHttpServer second;
        first.answer({}, After::close);
        m_system->names = {address(first), address(second), "direct://"};
        QCOMPARE(ask(u"http://api.quillora.example/v1"_s)->error(),
                 u"api.quillora.example closed the connection without a valid answer."_s);
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(second.connectionCount(), 0);
    }

    void theLastProxyThatCannotBeReachedIsTheError() {
        m_system->names = {"socks://" + nobody, "http://" + nobody};
        QCOMPARE(ask(u"http://api.quillora.example/v1"_s)->error(),
                 u"Could not connect to api.quillora.example through the proxy server 127.0.0.1: connection "
                 "refused."_s);
    }

    void whereNoProxyIsOfUseTheErrorComesAtOnce_data() {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("of a kind that cannot be used") << QList<QByteArray>{"socks4://127.0.0.1:1"};
        QTest::newRow("without a host") << QList<QByteArray>{"http://", "socks://"};
        QTest::newRow("none at all") << QList<QByteArray>();
    }
    void whereNoProxyIsOfUseTheErrorComesAtOnce() {
        QFETCH(QList<QByteArray>, names);
        m_system->names = names;
        QCOMPARE(
            ask(u"http://api.quillora.example/v1"_s)->error(),
            u"Could not connect to api.quillora.example: no proxy server that can be used leads there."_s);
        QCOMPARE(m_platform->queue.now(), 0s);
    }

    void theDirectWayGetsItsTimeHoweverLongTheTrialsTook() {
        const SilentListener silent;
        RawHttpServer server;
        server.answer(RawHttpServer::response(200, "direct"));
        const QByteArray name = "http://127.0.0.1:" + QByteArray::number(silent.port());
        m_system->names = {name, name, name, name, "direct://"};
        const auto outcome = start(server.url(u"/v1"_s, u"0.0.0.0"_s).toString());
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(m_platform->waitUntil([&] { return m_platform->queue.nextDue() == i * 3s; }));
            m_platform->queue.advance(3s);
        }
        QVERIFY(m_platform->settle(outcome));
        QCOMPARE(outcome->value().body, "direct");
    }

    void aProxyThatDoesNotAnswerIsPassedOverAfterThreeSeconds() {
        const SilentListener silent;
        m_system->names = {"http://127.0.0.1:" + QByteArray::number(silent.port()), "direct://"};
        const auto found = startFinding(u"http://api.quillora.example/v1"_s);
        QVERIFY(m_platform->waitUntil([this] { return m_platform->queue.nextDue() == 3s; }));
        m_platform->queue.advance(3s - 1ms);
        QVERIFY(!found->has_value());
        m_platform->queue.advance(1ms);
        QCOMPARE(std::get<QNetworkProxy>(**found), QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(m_platform->queue.delayedCount(), 0);
    }

    void theEndOfTheSearchEndsTheTrial() {
        const SilentListener silent;
        m_system->names = {"http://127.0.0.1:" + QByteArray::number(silent.port()), "direct://"};
        const auto found = startFinding(u"http://api.quillora.example/v1"_s);
        QVERIFY(m_platform->waitUntil([this] { return m_platform->queue.nextDue() == 3s; }));
        m_proxies.reset();
        QCOMPARE(m_platform->queue.delayedCount(), 0);
        QVERIFY(!found->has_value());
    }

    void aConnectionOpenedInAdvanceGoesThroughTheProxy() {
        RawHttpServer proxy;
        proxy.answer(RawHttpServer::response(200, "by proxy"));
        m_system->names = {address(proxy)};
        auto connection = connectionTo(u"http://api.quillora.example/v1"_s);
        connection->open();
        QVERIFY(m_platform->waitUntil([&] { return proxy.connectionCount() == 1; }));
        QCOMPARE(proxy.received(), "");
        QCOMPARE(ask(u"http://api.quillora.example/v1"_s, std::move(connection))->value().body, "by proxy");
        QCOMPARE(proxy.connectionCount(), 1);
    }

private:
    using Found = std::optional<SystemProxies::Result>;

    std::shared_ptr<Found> startFinding(const QString &url) {
        auto found = std::make_shared<Found>();
        m_proxies->find(QUrl(url), [found](const SystemProxies::Result &result) { *found = result; });
        return found;
    }

    /// Null if none was told.
    static QString error(const std::shared_ptr<Found> &found) {
        const auto *error = *found ? std::get_if<platform::TransportError>(&**found) : nullptr;
        return error ? error->errorDescription() : QString();
    }

    /// Returns once the system has been asked.
    std::shared_ptr<Found> getStuck(const QString &host = u"stuck.example"_s) {
        const auto count = m_system->asked().size();
        auto found = startFinding(u"https://"_s + host + u'/');
        if (!m_platform->waitUntil([&] { return m_system->asked().size() == count + 1; }))
            throw std::runtime_error("the system was not asked");
        return found;
    }

    void getAllStuck() {
        for (int i = 0; i < SystemProxies::mostThreads; ++i)
            getStuck(u"stuck%1.example"_s.arg(i));
    }

    QNetworkProxy find(const QString &url) {
        const auto found = startFinding(url);
        if (!m_platform->waitUntil([&] { return found->has_value(); }))
            throw std::runtime_error("no answer came");
        return std::get<QNetworkProxy>(**found);
    }

    std::unique_ptr<platform::HttpConnection> connectionTo(const QString &url) {
        return std::make_unique<platform::HttpConnection>(QUrl(url), *m_proxies);
    }

    std::shared_ptr<Outcome> ask(const QString &url) { return ask(url, connectionTo(url)); }

    std::shared_ptr<Outcome> ask(const QString &url, std::unique_ptr<platform::HttpConnection> connection) {
        auto outcome = start(url, std::move(connection));
        if (!m_platform->settle(outcome))
            throw std::runtime_error("the exchange never ended");
        return outcome;
    }

    std::shared_ptr<Outcome> start(const QString &url) { return start(url, connectionTo(url)); }

    std::shared_ptr<Outcome> start(const QString &url, std::unique_ptr<platform::HttpConnection> connection) {
        platform::Continuation<HttpResponse> waiter(m_platform->queue);
        auto answer = answerTo(waiter);
        new platform::HttpExchange(std::move(connection), m_platform->queue, test::authorizedPost(QUrl(url)),
                                   2min, std::move(waiter), &m_exchanges);
        return Outcome::of(std::move(answer));
    }

    static QCoro::Task<HttpResponse> answerTo(const platform::Continuation<HttpResponse> &waiter) {
        const auto answer = waiter.wait();
        co_return co_await answer;
    }

    static QByteArray address(const RawHttpServer &server) {
        return "http://127.0.0.1:" + QByteArray::number(server.port());
    }

    std::unique_ptr<test::RealHttpPlatform> m_platform;
    std::shared_ptr<ScriptedSystem> m_system;
    std::unique_ptr<SystemProxies> m_proxies;
    QObject m_exchanges; ///< the parent of those under way
};

QTEST_GUILESS_MAIN(SystemProxiesTest)
#include "SystemProxiesTest.moc"
