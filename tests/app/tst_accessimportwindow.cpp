// The earlier program's Access file in the program's windows, driven through their real controls: File, "Import
// from the Earlier Program..." into the current database and Undo Last Import after it; a database folder that
// holds the Access file, offered to be brought over at start-up, after "Network" and by Check Database instead of
// being called damaged.
#include "app/AccessImportWindow.h"
#include "app/MainMenu.h"
#include "app/Program.h"
#include "app/SafetyCommands.h"
#include "data/Connection.h"
#include "exchange/AccessConversion.h"
#include "kit/Prompt.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include "support/AccessFiles.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace bv;
using bv::test::TestEnvironment;
namespace AccessFiles = bv::test::AccessFiles;

namespace {

// Opens the password.mdb fixture. The import tests type it in, and some start-up rows store it as
// DBPassword so that the window already proposes the right one.
const QString kFactoryPassword = QStringLiteral("47kabhi203tqzemxvnro");
// Typed twice into NewPasswordDialog, then expected in the DBPassword setting and used to open the
// converted database, so it has to differ from every password the rows propose.
const QString kNewPassword = QStringLiteral("correct horse battery");

// A file that can't be opened reads as empty bytes. Compared with a non-empty original, a missing
// file therefore shows up as a difference.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches the top-level widgets, so a window opened from any menu command is found without a
// pointer to it. Hidden ones are passed over, which lets the same call, by returning null, tell
// that a window has closed.
AccessImportWindow* visibleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<AccessImportWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// The box may already hold a proposed value, such as the password from the settings, and key
// clicks would be added to it; hence the clear() first.
void typeInto(QWidget* window, const char* box, const QString& text) {
    auto* edit = bv::test::child<QLineEdit>(window, QLatin1String(box));
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot it is named after, and init() and cleanup() run around each row, not once
// per slot.
class TestAccessImportWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importThroughTheMenuThenUndo();
    void importRefusals_data();
    void importRefusals();
    void startUpOffersToBringTheRecordsOver_data();
    void startUpOffersToBringTheRecordsOver();
    void networkAndCheckDatabaseOfferIt_data();
    void networkAndCheckDatabaseOfferIt();

private:
    QString earlierFolder(const QString& fixture) const;
    QAction* fileAction(const MainMenu& menu, const char* name) const;
    qint64 count(const QString& table) const;
    // Runs `answer` on the next top-level widget of that name once it is up, from inside its own event loop.
    void whenShown(const QString& objectName, std::function<void(QWidget*)> answer);
    // Clicks the window's start button and waits until its work has ended.
    static void runWork(AccessImportWindow* window);

    // Made anew in init() and released in cleanup(), so each data row works with an environment of
    // its own.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestAccessImportWindow::init() {
    m_env = std::make_unique<TestEnvironment>();
    AccessImportWindow::setReaderPath(AccessFiles::readerPath());
}

void TestAccessImportWindow::cleanup() {
    // The start-up test installs a handler that holds a reference to its local variable. It is
    // replaced before anything else is torn down, since a later call would write to a variable
    // that no longer exists.
    Program::setEndHandler([](int) {});
    m_env.reset();
}

// Puts a fresh copy of the fixture at office/Brelvanedb.mdb in the scratch folder and returns the
// folder, not the file. Each call within a test uses the same place, so a second call replaces the
// first copy.
QString TestAccessImportWindow::earlierFolder(const QString& fixture) const {
    const QString folder = m_env->scratchFolder() + QStringLiteral("/office");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Brelvanedb.mdb");
    // QFile::copy() never overwrites, so without this a second call in the same test would end in
    // the qFatal below.
    QFile::remove(path);
    // QVERIFY can't be used here, as it leaves with a plain return and this function has to return
    // a string.
    if (!QFile::copy(AccessFiles::fixture(fixture), path))
        qFatal("cannot copy the fixture");
    // The copy takes over the permissions of its source. A read-only fixture would otherwise leave
    // a file that can't be written to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return folder;
}

QAction* TestAccessImportWindow::fileAction(const MainMenu& menu, const char* name) const {
    return menu.findChild<QAction*>(QLatin1String(name));
}

// The table name is pasted into the statement as it stands, so pass only fixed names from the
// tests.
qint64 TestAccessImportWindow::count(const QString& table) const {
    return m_env->scalar(Statement(QStringLiteral("SELECT count(*) FROM %1").arg(table))).toLongLong();
}

// Looks every 10 ms and sets itself up again until a visible widget of that name exists. Call it
// before the code that opens a blocking window, because nothing after that code runs until the
// window closes. Whatever `answer` refers to must still exist when it is called. With `this` as
// the timer's context, no call comes after the test object is gone.
void TestAccessImportWindow::whenShown(const QString& objectName, std::function<void(QWidget*)> answer) {
    QTimer::singleShot(10, this, [this, objectName, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == objectName && w->isVisible()) {
                // The answer may close windows, and the pointers still left in the list could then
                // be stale, so the loop is left at once. It also means that one whenShown()
                // answers one widget.
                answer(w);
                return;
            }
        }
        whenShown(objectName, answer);
    });
}

// qWaitFor keeps processing events for up to 60 seconds, so timers set by whenShown() still fire
// and can answer a dialog that the work brings up. A failed QVERIFY leaves only this helper, which
// is why the callers check succeeded() afterwards.
void TestAccessImportWindow::runWork(AccessImportWindow* window) {
    bv::test::click(window, "startButton");
    QVERIFY(QTest::qWaitFor([window] { return !window->isRunning(); }, 60000));
}

void TestAccessImportWindow::importThroughTheMenuThenUndo() {
    MainMenu menu;
    QAction* command = fileAction(menu, "ImportEarlierProgramM");
    QVERIFY(command);
    QCOMPARE(command->text(), QStringLiteral("Import from the Earlier Program..."));
    // Stored before the import so that the database isn't empty: its ID collides with one in the
    // file, and it must be the one customer left after the undo.
    m_env->addCustomer(QStringLiteral("Already"), QStringLiteral("Here"));
    command->trigger();
    AccessImportWindow* window = visibleWindow();
    QVERIFY(window);
    QCOMPARE(window->mode(), AccessImportWindow::Mode::Import);
    // The password proposed is the DBPassword of the settings.
    QCOMPARE(bv::test::child<QLineEdit>(window, QStringLiteral("accessPassword"))->text(), TestEnvironment::password());
    QCOMPARE(bv::test::child<QLineEdit>(window, QStringLiteral("accessPassword"))->echoMode(), QLineEdit::Password);
    QVERIFY(bv::test::child<QCheckBox>(window, QStringLiteral("dayFirstDates")));
    typeInto(window, "accessFile", earlierFolder(QStringLiteral("password.mdb")) + QStringLiteral("/Brelvanedb.mdb"));
    typeInto(window, "accessPassword", kFactoryPassword);
    runWork(window);
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
    QVERIFY(window->succeeded());

    // The expected figures are read from a fresh copy of the fixture instead of being written down
    // here, so they follow the fixture if it changes.
    const QString file = earlierFolder(QStringLiteral("password.mdb")) + QStringLiteral("/Brelvanedb.mdb");
    const qint64 customers = AccessFiles::mdbExport(file, QStringLiteral("ContactInfo")).size();
    const qint64 notes = AccessFiles::mdbExport(file, QStringLiteral("LeadInfo")).size();
    const qint64 leads = AccessFiles::mdbExport(file, QStringLiteral("QuickLead")).size();
    QCOMPARE(count(QStringLiteral("ContactInfo")), customers + 1);
    QCOMPARE(count(QStringLiteral("LeadInfo")), notes);
    QCOMPARE(count(QStringLiteral("QuickLead")), leads);
    // The report: the figures of each table and where the report file is.
    const QString report = bv::test::child<QLabel>(window, QStringLiteral("summaryText"))->text();
    // The customer already stored holds ID 1: the file's customer 1 gets a new ID and is listed.
    QVERIFY2(report.contains(QStringLiteral("Customers: %1 read, %1 stored, 1 listed").arg(customers)),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Notes: %1 read, %1 stored").arg(notes)), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Quick leads: %1 read, %1 stored").arg(leads)), qPrintable(report));
    const qsizetype at = report.indexOf(QStringLiteral("The report is kept in \""));
    QVERIFY(at >= 0);
    // 23 is the length of the searched text including its opening quote. With `at` 100 and the
    // closing quote at 150, the path starts at 123 and is 150 - 100 - 23 = 27 characters long.
    // Rewording the sentence means changing both 23s and the search text.
    const QString reportPath = report.mid(at + 23, report.indexOf(QLatin1Char('"'), at + 23) - at - 23);
    QVERIFY2(QFile::exists(reportPath), qPrintable(reportPath));
    QCOMPARE(bv::test::child<QPushButton>(window, QStringLiteral("cancelButton"))->text(), QStringLiteral("Close"));
    bv::test::click(window, "cancelButton");
    // Closing may take effect only once events have been processed, so the check is repeated for a
    // while instead of made once.
    QTRY_VERIFY(!visibleWindow());

    // Undo Last Import takes out what the import stored, and only that.
    Prompt::clearShown();
    // The question comes up while trigger() is running, so its answer has to be queued first. The
    // list of prompts was emptied above to make the question its first entry; value(0) gives an
    // empty string if none was shown, which fails the check without reading past the end.
    Prompt::queueAnswer(Prompt::Answer::Yes);
    fileAction(menu, "UndoLastImportM")->trigger();
    QVERIFY2(Prompt::shown().value(0).startsWith(QStringLiteral("Undo the import of \"Brelvanedb.mdb\"")),
             qPrintable(Prompt::shown().join('\n')));
    // The one row left is the customer added before the import.
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(1));
    QCOMPARE(count(QStringLiteral("LeadInfo")), qint64(0));
    QCOMPARE(count(QStringLiteral("QuickLead")), qint64(0));
}

// The text in `shown` only has to occur somewhere in the last prompt, so a row may leave out the
// parts that vary, such as the path before "is not an Access file".
void TestAccessImportWindow::importRefusals_data() {
    QTest::addColumn<QString>("file"); // "fixture" for the copy of password.mdb, else a text file
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("shown");
    QTest::newRow("wrong password") << "fixture"
                                    << "not it" << false
                                    << "The password is not the database password of \"Brelvanedb.mdb\". Nothing "
                                       "was read.";
    QTest::newRow("not an Access file") << "text" << kFactoryPassword << false
                                        << "is not an Access file of the earlier program; nothing was read.";
    QTest::newRow("cancelled") << "fixture" << kFactoryPassword << true
                               << "The import was cancelled; nothing was written.";
}

void TestAccessImportWindow::importRefusals() {
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    QFETCH(QString, shown);
    MainMenu menu;
    fileAction(menu, "ImportEarlierProgramM")->trigger();
    AccessImportWindow* window = visibleWindow();
    QVERIFY(window);
    QString path = earlierFolder(QStringLiteral("password.mdb")) + QStringLiteral("/Brelvanedb.mdb");
    if (file == QLatin1String("text")) {
        path = m_env->scratchFolder() + QStringLiteral("/customers.csv");
        // Goes out of scope at the end of this block, which closes the file and writes its
        // contents out before the window reads it.
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("FirstName,LastName\nAda,Lovelace\n");
    }
    typeInto(window, "accessFile", path);
    typeInto(window, "accessPassword", password);
    // runWork() won't do here: it waits for the end, and the cancelled row has to press the button
    // while the work is still running.
    bv::test::click(window, "startButton");
    if (cancel) {
        QVERIFY(window->isRunning());
        bv::test::click(window, "cancelButton");
        QVERIFY(window->isVisible()); // the window stays until the work has ended
    }
    // Returns at once if a refusal has already ended the work. For the cancelled row this is where
    // the work gets to stop.
    QVERIFY(QTest::qWaitFor([window] { return !window->isRunning(); }, 60000));
    QVERIFY2(Prompt::lastShown().contains(shown), qPrintable(Prompt::shown().join('\n')));
    QVERIFY(!window->succeeded());
    // This test adds no records of its own, so any row found here would have come from the refused
    // import.
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(0));
    QCOMPARE(count(QStringLiteral("LeadInfo")), qint64(0));
    QVERIFY(window->isVisible());
}

// `proposed` serves twice: it must appear in the password box, and in the rows that aren't
// accepted it must still be the stored setting at the end. A row with a `refusal` makes one
// failing try before it goes on to accept or cancel.
void TestAccessImportWindow::startUpOffersToBringTheRecordsOver_data() {
    QTest::addColumn<QString>("proposed"); // the DBPassword setting
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("refusal"); // shown on the first try, when something stops it
    QTest::newRow("brought over") << kFactoryPassword << false << true << "";
    QTest::newRow("wrong password proposed, then the right one typed")
        << "the new program's" << false << true
        << "The password is not the database password of \"Brelvanedb.mdb\". Nothing was read.";
    QTest::newRow("open on another desktop")
        << kFactoryPassword << true << false << "The earlier program still has \"Brelvanedb.mdb\" open on FRONT-DESK";
    QTest::newRow("declined") << kFactoryPassword << false << false << "";
}

// The database folder of the settings holds the earlier program's file: start-up says what it found, and offers
// to bring the records over instead of calling the file damaged and forgetting the folder.
void TestAccessImportWindow::startUpOffersToBringTheRecordsOver() {
    QFETCH(QString, proposed);
    QFETCH(bool, lock);
    QFETCH(bool, accept);
    QFETCH(QString, refusal);
    const QString folder = earlierFolder(QStringLiteral("password.mdb"));
    const QString file = folder + QStringLiteral("/Brelvanedb.mdb");
    const QByteArray original = bytesOf(file);
    // A Jet lock file lies beside the database and begins with the computer's name. Here the 10
    // characters of FRONT-DESK are filled up with 54 zero bytes to 64, and the refusal has to
    // quote that name.
    if (lock) {
        QFile ldb(folder + QStringLiteral("/Brelvanedb.ldb"));
        QVERIFY(ldb.open(QIODevice::WriteOnly));
        ldb.write(QByteArray("FRONT-DESK").leftJustified(64, '\0'));
    }
    // Both options have to be in place before menu.start(), which is the call that comes upon the
    // folder.
    SettingsStore& store = SettingsStore::instance();
    store.setOption(QStringLiteral("DBPath"), folder);
    store.setOption(QStringLiteral("DBPassword"), proposed);
    Session::instance().reset();
    // -1 stands for "the end handler was not called"; a declined offer must turn it into 0.
    int ended = -1;
    Program::setEndHandler([&ended](int code) { ended = code; });

    bool offered = false;
    bool newPasswordAsked = false;
    QString found;
    // Set up before menu.start(), which returns only after the window has been dealt with. The
    // references to locals hold because this function is still waiting in start(). A failed check
    // inside leaves just the lambda, so the flags are checked again after start().
    whenShown(QStringLiteral("AccessImportWindow"), [&](QWidget* w) {
        auto* window = static_cast<AccessImportWindow*>(w);
        offered = true;
        found = bv::test::child<QLabel>(window, QStringLiteral("foundText"))->text();
        QCOMPARE(bv::test::child<QPushButton>(window, QStringLiteral("startButton"))->text(),
                 QStringLiteral("Bring the records over..."));
        QCOMPARE(bv::test::child<QLineEdit>(window, QStringLiteral("accessPassword"))->text(), proposed);
        if (!refusal.isEmpty()) {
            bv::test::click(window, "startButton");
            // The refusal must be on record as soon as the click returns; there is no wait here.
            // Only its beginning is compared, since the message about the lock goes on after the
            // computer's name.
            QVERIFY2(Prompt::lastShown().startsWith(refusal), qPrintable(Prompt::shown().join('\n')));
            QVERIFY(!newPasswordAsked);
            typeInto(window, "accessPassword", kFactoryPassword);
        }
        if (!accept) {
            bv::test::click(window, "cancelButton");
            return;
        }
        // Set up before runWork(), as the dialog appears in the course of that work and would
        // otherwise stay unanswered.
        whenShown(QStringLiteral("NewPasswordDialog"), [&](QWidget* dialog) {
            newPasswordAsked = true;
            typeInto(dialog, "newPassword", kNewPassword);
            typeInto(dialog, "confirmPassword", kNewPassword);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        runWork(window);
        QVERIFY(window->succeeded());
        // Unlike the counts in the import test, 11 is written down here and belongs to
        // password.mdb; a fixture with other customers needs another number.
        QVERIFY(bv::test::child<QLabel>(window, QStringLiteral("summaryText"))
                    ->text()
                    .contains(QStringLiteral("Customers: 11 read, 11 stored")));
        QVERIFY(
            bv::test::child<QPlainTextEdit>(window, QStringLiteral("reportText"))
                ->toPlainText()
                .startsWith(QStringLiteral("Brelvane: records brought over from the earlier program's Access file")));
        // Closes the finished window, which lets menu.start() return.
        bv::test::click(window, "cancelButton");
    });
    MainMenu menu;
    const bool started = menu.start();
    QVERIFY(offered);
    QVERIFY2(found.contains(QStringLiteral("holds the earlier program's Access database \"Brelvanedb.mdb\" (Jet 4)")),
             qPrintable(found));
    // The folder is kept: never "DB Location is reset back to default location".
    QCOMPARE(store.option(QStringLiteral("DBPath")), folder);
    for (const QString& text : Prompt::shown())
        QVERIFY2(!text.contains(QStringLiteral("DB Location is reset")), qPrintable(text));
    // Declining ends the program normally and must leave no trace: the file is the same byte for
    // byte, no copy was set aside and the stored password is as before.
    if (!accept) {
        QVERIFY(!started);
        QCOMPARE(ended, 0);
        QCOMPARE(bytesOf(file), original);
        QVERIFY(!QFile::exists(file + QStringLiteral(".access")));
        QCOMPARE(store.option(QStringLiteral("DBPassword")), proposed);
        return;
    }
    QVERIFY(newPasswordAsked);
    QVERIFY(started);
    QCOMPARE(ended, -1);
    // The new database has the password chosen for it, which the installation keeps; the earlier file is set
    // aside unchanged.
    QCOMPARE(store.option(QStringLiteral("DBPassword")), kNewPassword);
    // The earlier file is now called Brelvanedb.mdb.access. It is compared with the bytes read
    // before start-up.
    QCOMPARE(bytesOf(file + QStringLiteral(".access")), original);
    // Opens the result on a connection of its own, with the folder as target and the chosen
    // password, so the check doesn't depend on what the menu has open.
    ConnectionSettings settings;
    settings.target = folder;
    settings.password = kNewPassword;
    Connection database(settings);
    // Declared after the connection and therefore destroyed before it.
    Connection::Scope scope(database);
    QCOMPARE(
        database.query(Statement(QStringLiteral("SELECT count(*) FROM LeadInfo"))).value(0),
        QString::number(AccessFiles::mdbExport(file + QStringLiteral(".access"), QStringLiteral("LeadInfo")).size()));
}

void TestAccessImportWindow::networkAndCheckDatabaseOfferIt_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Network") << "network";
    QTest::newRow("Check Database") << "check";
}

// start() isn't called here, so the offer can come only from the control being tested. Both ways
// must lead to the same window in Convert mode.
void TestAccessImportWindow::networkAndCheckDatabaseOfferIt() {
    QFETCH(QString, how);
    const QString folder = earlierFolder(QStringLiteral("plain.mdb"));
    MainMenu menu;
    menu.show();
    if (how == QLatin1String("network")) {
        // The order matters: the folder is typed only after Command12 has been clicked, and
        // Command21 then acts on it.
        bv::test::click(&menu, "Command12");
        typeInto(&menu, "Text2", folder);
        bv::test::click(&menu, "Command21");
    } else {
        // Sets the folder directly in the session, so Check Database meets the Access file without
        // start-up or "Network" having seen it first.
        Session::instance().databaseFolder = folder;
        fileAction(menu, "CheckDatabaseM")->trigger();
    }
    AccessImportWindow* window = visibleWindow();
    QVERIFY(window);
    QCOMPARE(window->mode(), AccessImportWindow::Mode::Convert);
    QVERIFY(bv::test::child<QLabel>(window, QStringLiteral("foundText"))
                ->text()
                .contains(QStringLiteral("holds the earlier program's Access database")));
    // No prompt at all may have appeared, which rules out a message calling the database damaged.
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
    bv::test::click(window, "cancelButton");
    QTRY_VERIFY(!visibleWindow());
    // Cancelling must leave the folder as it was: the Access file is still there and still
    // recognised.
    QVERIFY(exchange::AccessConversion::accessFormatIn(folder).has_value());
}

// Supplies main() with the application object that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAccessImportWindow)
#include "tst_accessimportwindow.moc"
