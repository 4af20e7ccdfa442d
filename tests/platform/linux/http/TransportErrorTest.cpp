#include "platform/linux/http/TransportError.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
using platform::TransportError;
using Error = QNetworkReply::NetworkError;

/// The sentences for failures that a test cannot bring about on loopback, and those that it can.
class TransportErrorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyNetworkErrorIsASentenceThatNamesTheHostOnly_data() {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("sentence");
        const auto row = [](Error error, const char *sentence) {
            QTest::newRow(sentence) << error << QString::fromLatin1(sentence);
        };
        row(Error::ConnectionRefusedError, "Could not connect to api.example.org: connection refused.");
        row(Error::HostNotFoundError,
            "Could not connect to api.example.org: there is no such host, or this computer is offline.");
        row(Error::TimeoutError, "Could not connect to api.example.org: it did not respond.");
        row(Error::RemoteHostClosedError,
            "api.example.org closed the connection before its answer was complete.");
        row(Error::ContentReSendError,
            "api.example.org closed the connection before its answer was complete.");
        row(Error::UnknownNetworkError, "The connection to api.example.org failed.");
        row(Error::TemporaryNetworkFailureError, "The connection to api.example.org failed.");
        row(Error::ProtocolFailure, "The connection to api.example.org failed.");
        row(Error::SslHandshakeFailedError,
            "Could not connect securely to api.example.org: the server does not "
            "offer a secure connection that works.");
    }
    void everyNetworkErrorIsASentenceThatNamesTheHostOnly() {
        QFETCH(Error, error);
        QFETCH(QString, sentence);
        const QUrl url(u"https://me:secret@api.example.org:8443/secret/path?key=secret#secret"_s);
        QCOMPARE(TransportError::network(url, QNetworkProxy::NoProxy, error, {}).errorDescription(),
                 sentence);
    }

    void aProxyThatStandsBetweenIsNamed_data() {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("sentence");
        const auto row = [](Error error, const char *sentence) {
            QTest::newRow(sentence) << error << QString::fromLatin1(sentence);
        };
        row(Error::ProxyConnectionRefusedError,
            "Could not connect to api.example.org through the proxy server "
            "proxy.example: it refused the connection.");
        row(Error::ProxyConnectionClosedError,
            "Could not connect to api.example.org through the proxy server "
            "proxy.example: it closed the connection.");
        row(Error::ProxyNotFoundError, "Could not connect to api.example.org through the proxy server "
                                       "proxy.example: it was not found.");
        row(Error::ProxyTimeoutError, "Could not connect to api.example.org through the proxy server "
                                      "proxy.example: it did not respond.");
        row(Error::ProxyAuthenticationRequiredError, "Could not connect to api.example.org through the proxy "
                                                     "server proxy.example: it asks for a password.");
        row(Error::UnknownProxyError,
            "Could not connect to api.example.org through the proxy server proxy.example: it failed.");
        row(Error::ConnectionRefusedError, "Could not connect to api.example.org through the proxy server "
                                           "proxy.example: connection refused.");
        row(Error::UnknownNetworkError,
            "The connection to api.example.org through the proxy server proxy.example failed.");
    }
    void aProxyThatStandsBetweenIsNamed() {
        QFETCH(Error, error);
        QFETCH(QString, sentence);
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, u"proxy.example"_s, 3128, u"me"_s, u"secret"_s);
        QCOMPARE(
            TransportError::network(QUrl(u"https://api.example.org/"_s), proxy, error, {}).errorDescription(),
            sentence);
    }

    void theFirstFaultOfACertificateIsNamed_data() {
        QTest::addColumn<QSslError::SslError>("fault");
        QTest::addColumn<QString>("reason");
        const QString untrusted =
            u"the server's certificate comes from an authority that this computer does not trust"_s;
        QTest::newRow("expired") << QSslError::CertificateExpired
                                 << u"the server's certificate has expired"_s;
        QTest::newRow("early")
            << QSslError::CertificateNotYetValid
            << u"the server's certificate is not valid yet (check this computer's clock)"_s;
        QTest::newRow("other host") << QSslError::HostNameMismatch
                                    << u"the server's certificate belongs to another host"_s;
        QTest::newRow("revoked") << QSslError::CertificateRevoked
                                 << u"the server's certificate has been revoked"_s;
        QTest::newRow("self-signed") << QSslError::SelfSignedCertificate << untrusted;
        QTest::newRow("no issuer") << QSslError::UnableToGetLocalIssuerCertificate << untrusted;
        QTest::newRow("anything else")
            << QSslError::InvalidPurpose << u"the server's certificate is not valid"_s;
    }
    void theFirstFaultOfACertificateIsNamed() {
        QFETCH(QSslError::SslError, fault);
        QFETCH(QString, reason);
        const auto error = TransportError::network(
            QUrl(u"https://api.example.org/"_s), QNetworkProxy::NoProxy, Error::SslHandshakeFailedError,
            {QSslError(fault), QSslError(QSslError::InvalidCaCertificate)});
        QCOMPARE(error.errorDescription(),
                 u"Could not connect securely to api.example.org: "_s + reason + u'.');
    }
};

QTEST_GUILESS_MAIN(TransportErrorTest)
#include "TransportErrorTest.moc"
