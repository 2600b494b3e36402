/*
 * Drives the first start of a new installation, from the password dialog to a database that opens
 * with the chosen password. One test works the dialog alone, typing into its two boxes and reading
 * the OK button and the hints. The other starts the whole program through the main menu, whose
 * start() does not return until the dialog is answered, so the answer has to be armed with
 * whenDialogShows() beforehand. What happened comes back through two members: the exit code the
 * program asked for and whether the dialog was seen.
 */
#include "app/MainMenu.h"
#include "app/NewPasswordDialog.h"
#include "app/Program.h"
#include "data/Connection.h"
#include "data/Statement.h"
#include "kit/Prompt.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace bv;
using bv::test::TestEnvironment;

namespace {

QPushButton* okButton(QDialog* dialog) {
    return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Sends real key presses, so the dialog's hints and OK button follow as they do for a user. An
// empty text leaves the box cleared.
void typeInto(QDialog* dialog, const char* box, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(box));
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestFirstRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void okNeedsMatchingLongEnoughPassword_data();
    void okNeedsMatchingLongEnoughPassword();
    void firstStartAsksForThePassword_data();
    void firstStartAsksForThePassword();

private:
    // Answers the new-password dialog once it is up, from inside its own event loop.
    void whenDialogShows(std::function<void(QDialog*)> answer);

    std::unique_ptr<TestEnvironment> m_env;
    QTemporaryDir m_programFolder;
    // The exit code the program asked to end with; -1 means that it did not ask.
    int m_ended = -1;
    bool m_dialogSeen = false;
};

void TestFirstRun::init() {
    m_env = std::make_unique<TestEnvironment>(false);
    m_ended = -1;
    m_dialogSeen = false;
    // Ending the program is caught here and merely noted, so that the test can go on and look at
    // what was left behind.
    Program::setEndHandler([this](int code) { m_ended = code; });
    Session::setProgramFolderForTesting(m_programFolder.path());
    // A new installation: no password anywhere, no folder, no database.
    SettingsStore::instance().removeKey(QLatin1String(SettingsStore::optionsApp),
                                        QLatin1String(SettingsStore::optionsSection), QStringLiteral("DBPassword"));
    Session::instance().databaseFolder.clear();
}

void TestFirstRun::cleanup() {
    m_env.reset();
}

void TestFirstRun::whenDialogShows(std::function<void(QDialog*)> answer) {
    // The timer fires inside the dialog's event loop while start() is still waiting. Each pass
    // that finds no visible dialog sets another timer of 10 ms. With this object as its context, a
    // pending timer is dropped when the object goes.
    QTimer::singleShot(10, this, [this, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("NewPasswordDialog") && w->isVisible()) {
                m_dialogSeen = true;
                answer(static_cast<QDialog*>(w));
                return;
            }
        }
        whenDialogShows(answer); // not up yet: look again on the next pass
    });
}

void TestFirstRun::okNeedsMatchingLongEnoughPassword_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("mismatchShown");
    QTest::addColumn<QString>("hint");
    const QString tooShort = QStringLiteral("Too short: use at least 8 characters.");
    QTest::newRow("nothing typed") << ""
                                   << "" << false << false << tooShort;
    QTest::newRow("too short") << "abc12"
                               << "abc12" << false << false << tooShort;
    // Both texts are long enough on their own, so it is the difference that blocks OK. Eleven
    // characters of two kinds still count as weak.
    QTest::newRow("confirmation differs")
        << "longenough1"
        << "longenough2" << false << true << "Weak: make it longer, or mix letters, digits and signs.";
    // An empty confirmation blocks OK but shows no mismatch: the user has not got there yet.
    QTest::newRow("confirmation not typed yet")
        << "longenough1"
        << "" << false << false << "Weak: make it longer, or mix letters, digits and signs.";
    // Strength is advice only. Eight characters are enough for OK, even when the hint calls them
    // weak.
    QTest::newRow("weak") << "abcdefgh"
                          << "abcdefgh" << true << false << "Weak: make it longer, or mix letters, digits and signs.";
    // Length and variety both raise the rating: twelve letters of one kind reach fair, and so do
    // eight characters with capitals, small letters and digits.
    QTest::newRow("fair: twelve letters")
        << "abcdefghijkl"
        << "abcdefghijkl" << true << false << "Fair: a few more characters would make it strong.";
    QTest::newRow("fair: three kinds") << "Abcdef12"
                                       << "Abcdef12" << true << false
                                       << "Fair: a few more characters would make it strong.";
    QTest::newRow("strong: four kinds") << "Tr0ub4dor&3x"
                                        << "Tr0ub4dor&3x" << true << false << "Strong.";
    // Length can make up for variety: these 21 characters are only small letters and blanks, yet
    // they rate as strong.
    QTest::newRow("strong: several words") << "correct horse battery"
                                           << "correct horse battery" << true << false << "Strong.";
}

void TestFirstRun::okNeedsMatchingLongEnoughPassword() {
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, ok);
    QFETCH(bool, mismatchShown);
    QFETCH(QString, hint);
    NewPasswordDialog dialog(QStringLiteral("/home/user/.local/share/Brelvane/Brelvanedb.mdb"));
    // Shown without waiting for an answer, so the test can type at once. It has to be on screen,
    // since a label counts as visible only when its window is.
    dialog.show();
    typeInto(&dialog, "newPassword", password);
    typeInto(&dialog, "confirmPassword", confirmation);
    QCOMPARE(okButton(&dialog)->isEnabled(), ok);
    QCOMPARE(dialog.findChild<QLabel*>("mismatchHint")->isVisible(), mismatchShown);
    QCOMPARE(dialog.findChild<QLabel*>("strengthHint")->text(), hint);
    QCOMPARE(dialog.findChild<QLineEdit*>("newPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.findChild<QLineEdit*>("confirmPassword")->echoMode(), QLineEdit::Password);
}

void TestFirstRun::firstStartAsksForThePassword_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("password chosen") << true;
    QTest::newRow("cancelled") << false;
}

// On the first start of a new installation the program asks for the database password, keeps it in the settings
// (no keychain here) and creates the database with it in the user's data folder; cancelling ends the program and
// leaves nothing behind.
void TestFirstRun::firstStartAsksForThePassword() {
    QFETCH(bool, accept);
    const QString chosen = QStringLiteral("correct horse battery");
    const QString folder = m_env->dataHome() + QStringLiteral("/Brelvane");
    // Armed before start(), which blocks in the dialog. Both answers type the password first, so
    // cancelling must discard a password that OK would have accepted.
    whenDialogShows([accept, chosen](QDialog* dialog) {
        typeInto(dialog, "newPassword", chosen);
        typeInto(dialog, "confirmPassword", chosen);
        QTest::mouseClick(
            dialog->findChild<QDialogButtonBox*>()->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
            Qt::LeftButton);
    });
    MainMenu menu;
    const bool started = menu.start();
    QVERIFY(m_dialogSeen);
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
    SettingsStore& store = SettingsStore::instance();
    if (!accept) {
        QVERIFY(!started);
        QCOMPARE(m_ended, 0);
        // The stand-by value tells a setting that was never written from one stored as an empty
        // text.
        QCOMPARE(store.option(QStringLiteral("DBPassword"), QStringLiteral("<missing>")), QStringLiteral("<missing>"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Brelvanedb.mdb")));
        return;
    }
    QVERIFY(started);
    QCOMPARE(m_ended, -1);
    QVERIFY(menu.isVisible());
    QCOMPARE(store.option(QStringLiteral("DBPassword")), chosen);
    // The settings file now holds the password, so its permissions must name the owner and nobody
    // else. Qt reports the rights of the current user beside those of the owner, hence the four
    // flags.
    QCOMPARE(QFile::permissions(store.filePath(QLatin1String(SettingsStore::optionsApp))),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The database stands in the user's data folder, opens with the chosen password and holds the empty tables.
    ConnectionSettings settings;
    // A connection of the test's own, built from nothing but the folder and the password, shows
    // that the database does not depend on the running program's state.
    settings.target = folder;
    settings.password = chosen;
    Connection database(settings);
    database.open();
    Result rows = database.query(Statement(QStringLiteral("SELECT COUNT(*) FROM ContactInfo")));
    QCOMPARE(rows.value(0), QStringLiteral("0"));
    database.close();
    // A second start asks nothing.
    Session::instance().reset();
    MainMenu again;
    QVERIFY(again.start());
    QVERIFY(again.isVisible());
}

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
