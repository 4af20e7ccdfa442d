#pragma once

#include "contract/Subjects.h"
#include "platform/WebPages.h"
#include "support/ChildProcess.h"

#include <QList>
#include <QTest>
#include <QUrl>

#include <initializer_list>
#include <memory>
#include <utility>

namespace quillora::test {

using namespace Qt::StringLiterals;

/// A desktop with a browser.
class WebPagesHarness {
public:
    virtual ~WebPagesHarness() = default;

    virtual platform::WebPages &webPages() = 0;

    /// What the browser was given, oldest first.
    virtual QList<QUrl> shown() const = 0;

    virtual void removeBrowser() = 0;
};

/// What all WebPages do.
class WebPagesContract : public QObject {
    Q_OBJECT

public:
    explicit WebPagesContract(Subjects<WebPagesHarness> subjects) : m_subjects(std::move(subjects)) {}

private Q_SLOTS:
    void initTestCase_data() { m_subjects.announce(); }
    void init() { m_harness = m_subjects.harness(); }
    void cleanup() { m_harness.reset(); }

    void anAddressIsShownAsItIs_data() {
        addAddresses({{"a page", u"https://pages.example/licence.html"_s},
                      {"a part of one", u"https://pages.example:8443/a/b?c=d&e=f#g"_s},
                      {"blanks and quotes", u"https://pages.example/a b/\"c\"/'d'?e=\"f g\""_s},
                      {"what a shell would read", u"https://pages.example/$(x);`y`|z&*?a=$HOME"_s},
                      {"scripts", u"https://страница.example/лицензия"_s}});
    }
    void anAddressIsShownAsItIs() {
        QFETCH(const QUrl, address);
        QVERIFY(address.isValid());
        QVERIFY(m_harness->webPages().open(address));
        QVERIFY(ChildProcess::waitUntil([&] { return !m_harness->shown().isEmpty(); }, 30000));
        QCOMPARE(m_harness->shown(), QList{address});
    }

    void nothingButPagesOverHttpsIsShown_data() {
        addAddresses({{"nothing", {}},
                      {"HTTP", u"http://pages.example/"_s},
                      {"a file", u"file:///etc/passwd"_s},
                      {"a path", u"/etc/passwd"_s},
                      {"a program", u"javascript:alert(1)"_s},
                      {"a letter", u"mailto:somebody@pages.example"_s},
                      {"no host", u"https:/etc/passwd"_s},
                      {"a password", u"https://me:secret@pages.example/"_s}});
    }
    void nothingButPagesOverHttpsIsShown() {
        QFETCH(const QUrl, address);
        QVERIFY(!m_harness->webPages().open(address));
        const QUrl next(u"https://pages.example/"_s);
        QVERIFY(m_harness->webPages().open(next));
        QVERIFY(ChildProcess::waitUntil([&] { return !m_harness->shown().isEmpty(); }, 30000));
        QCOMPARE(m_harness->shown(), QList{next});
    }

    void whereThereIsNoBrowserItSaysSo() {
        m_harness->removeBrowser();
        QVERIFY(!m_harness->webPages().open(QUrl(u"https://pages.example/"_s)));
        QVERIFY(m_harness->shown().isEmpty());
    }

private:
    static void addAddresses(std::initializer_list<std::pair<const char *, QString>> rows) {
        QTest::addColumn<QUrl>("address");
        for (const auto &[name, address] : rows)
            QTest::newRow(name) << QUrl(address);
    }

    const Subjects<WebPagesHarness> m_subjects;
    std::unique_ptr<WebPagesHarness> m_harness;
};

} // namespace quillora::test
