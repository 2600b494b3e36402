/*
 * Presses the help and about commands of the main menu and checks what the user gets: a web page
 * or a message. The page opener is replaced by one that writes down the address and reports
 * success or failure as the test wishes, so no browser starts. Messages are read back from the
 * prompt's own record of what it showed. The last test leaves the menu aside and checks which
 * texts are taken as web addresses at all.
 */
#include "app/Desktop.h"
#include "app/MainMenu.h"
#include "kit/Installation.h"
#include "kit/Prompt.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

class TestHelpCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpOpensWebPage_data();
    void helpOpensWebPage();
    void helpReportsWhenNothingOpens();
    void messages_data();
    void messages();
    void aboutHasFiveLines();
    void aboutShowsVersion_data();
    void aboutShowsVersion();
    void webUrl_data();
    void webUrl();

private:
    // Works for push buttons and menu items alike, looking for a button of that name first. The
    // name must belong to one of the two, as the menu item is used without a check.
    void run(const QString& control) {
        if (auto* button = m_menu->findChild<QPushButton*>(control))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            m_menu->findChild<QAction*>(control)->trigger();
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainMenu> m_menu;
    QList<QUrl> m_opened;
    // What the replaced opener answers; false plays a desktop on which nothing opens the page.
    bool m_openerWorks = true;
};

void TestHelpCommands::init() {
    m_env = std::make_unique<TestEnvironment>();
    // One test object serves all tests and data rows, so what the last one left in the members is
    // undone here.
    m_opened.clear();
    m_openerWorks = true;
    Desktop::setUrlOpener([this](const QUrl& url) {
        m_opened.append(url);
        return m_openerWorks;
    });
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
}

void TestHelpCommands::cleanup() {
    m_menu.reset();
    // The opener refers to this object, so it is taken out again and does not outlast the test.
    Desktop::setUrlOpener({});
    m_env.reset();
}

void TestHelpCommands::helpOpensWebPage_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Help button") << "Command4";
    QTest::newRow("File menu Help") << "HelpM";
    QTest::newRow("Help menu Help") << "HelpMMMMM";
}

void TestHelpCommands::helpOpensWebPage() {
    QFETCH(QString, control);
    run(control);
    // Comparing whole lists also makes sure that the page is opened once and not twice.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(Installation::vendorWebAddress())});
    QVERIFY(Prompt::shown().isEmpty());
}

void TestHelpCommands::helpReportsWhenNothingOpens() {
    m_openerWorks = false;
    run(QStringLiteral("Command4"));
    // The attempt must have been made: the message is for a page that failed to open, not for one
    // that was never tried.
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(Prompt::shown(),
             QStringList{"The web page " + Installation::vendorWebAddress() + " could not be opened."});
}

void TestHelpCommands::messages_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // Built from the same Installation values as the program uses, so the test fixes the wording
    // and line breaks and not the addresses themselves.
    const QString about = "Brelvane 2.1\n\nWritten By: " + Installation::authorCredit() +
                          "\nEmail: " + Installation::authorEmailAddress() +
                          "\nWeb Site: " + Installation::vendorWebAddress() + "\n";
    QTest::newRow("File menu About") << "AboutMMMMM" << about;
    QTest::newRow("Help menu About") << "AboutMMMM" << about;
    QTest::newRow("Suggestions?") << "SuggestionsM"
                                  << "Please email Suggestions to " + Installation::suggestionsEmailAddress();
    QTest::newRow("Custom Programming")
        << "Command19"
        << "If you would like custom programming changes please email " + Installation::salesEmailAddress() +
               " \nfor custom programing request for this product or any custom software needs";
}

void TestHelpCommands::messages() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    run(control);
    // Exactly one message, and the check below sees that none of these commands opens a page as
    // well.
    QCOMPARE(Prompt::shown(), QStringList{text});
    QVERIFY(m_opened.isEmpty());
}

void TestHelpCommands::aboutHasFiveLines() {
    run(QStringLiteral("AboutMMMM"));
    const QStringList lines = Prompt::lastShown().split(QLatin1Char('\n'));
    // The final line break leaves an empty sixth piece.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("Brelvane 2.1"));
    QCOMPARE(lines[1], QString());
    QVERIFY(lines[2].startsWith(QStringLiteral("Written By: ")));
    QVERIFY(lines[3].startsWith(QStringLiteral("Email: ")));
    QVERIFY(lines[4].startsWith(QStringLiteral("Web Site: ")));
    QCOMPARE(lines[5], QString());
}

void TestHelpCommands::aboutShowsVersion_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("File menu About") << "AboutMMMMM";
    QTest::newRow("Help menu About") << "AboutMMMM";
}

// The version of the build (the project's version in CMake) stands below the designed text, which stays as it is.
void TestHelpCommands::aboutShowsVersion() {
    QFETCH(QString, control);
    run(control);
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY(Prompt::shown().first().startsWith(QStringLiteral("Brelvane 2.1\n\nWritten By: ")));
    // The macro must be a string literal, as the compiler joins it to "Version " here. The details
    // are kept apart from the message, so the text above can be compared unchanged.
    QCOMPARE(Prompt::shownDetails(), QStringList{QStringLiteral("Version " BRELVANE_PROJECT_VERSION)});
}

void TestHelpCommands::webUrl_data() {
    QTest::addColumn<QString>("address");
    // The address expected to be opened; empty means that the text must be refused.
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << "https://www.example.com"
                           << "https://www.example.com";
    QTest::newRow("with path") << "http://example.com/help?x=1"
                               << "http://example.com/help?x=1";
    QTest::newRow("no scheme") << "www.example.com"
                               << "http://www.example.com";
    QTest::newRow("blanks around") << "  https://example.com  "
                                   << "https://example.com";
    QTest::newRow("local file") << "file:///usr/bin/xterm"
                                << "";
    QTest::newRow("absolute path") << "/usr/bin/xterm"
                                   << "";
    QTest::newRow("other scheme") << "javascript:alert(1)"
                                  << "";
    QTest::newRow("shell text") << "$(touch /tmp/x)"
                                << "";
    // The front part would be a good address by itself, but the text is refused as a whole and not
    // cut at the semicolon or the blank.
    QTest::newRow("command after address") << "https://example.com; touch /tmp/x"
                                           << "";
    QTest::newRow("quote in address") << "https://example.com/\"x"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestHelpCommands::webUrl() {
    QFETCH(QString, address);
    QFETCH(QString, url);
    const QUrl result = Desktop::webUrl(address);
    QCOMPARE(result.isValid(), !url.isEmpty());
    // Compared in encoded form, which shows the address without any prettifying for display.
    if (!url.isEmpty())
        QCOMPARE(QString::fromLatin1(result.toEncoded()), url);
    m_opened.clear();
    // The same text goes through the whole way: the return value must tell whether a page was
    // opened, and a refused text must not reach the opener at all.
    QCOMPARE(Desktop::openWebAddress(address), !url.isEmpty());
    QCOMPARE(m_opened.size(), url.isEmpty() ? 0 : 1);
}

QTEST_MAIN(TestHelpCommands)
#include "tst_helpcommands.moc"
