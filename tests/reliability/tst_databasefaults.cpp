/*
 * Breaks the database under the program's open windows and checks what the user sees and keeps.
 * The first test crosses each fault with six commands: inject() makes the fault, run() presses the
 * button, the message is checked, mend() undoes the fault and the command is run again. The second
 * holds the tables locked during a save or delete and checks that the window still paints and
 * refuses a second press until the lock is let go. Faults differ between the SQLite file and the
 * PostgreSQL server, and some need root. cleanup() undoes whatever a failed or shortened test left
 * behind, so the order of its steps matters.
 */
#include "app/MainMenu.h"
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "data/PgAddress.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/CustomerPicker.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/mount.h>
#include <unistd.h>

using namespace bv;
using bv::test::click;
using bv::test::TestEnvironment;
using bv::test::waitForFill;

namespace {

// What a fault does to the database, and how it is mended again.
enum class Fault {
    FileRemoved,    // the database removed while the windows are open
    FolderRemoved,  // the folder gone (a network share that went away)
    WrongPassword,  // the installation's password does not open the file, or is refused by the server
    RandomBytes,    // the file replaced by something that is no database
    EmptyFile,      // the file emptied
    TruncatedCopy,  // the file replaced by the first half of itself
    ReadOnlyFile,   // the file cannot be written
    ReadOnlyFolder, // the folder cannot be written (no room for the journal)
    Locked,         // another desktop holds the tables longer than the wait
    DiskFull,       // no room left on the disk
    ServerGone,     // the server cuts every session and takes no new ones while the windows are open
    ServerReadOnly, // the server database is made read-only and its sessions cut
};

// The first three save a record and the last three refill a list; isWrite() draws that line, and a
// new command must be placed on the right side of it.
enum class Command { CustomerAdd, NoteAdd, LeadSubmit, CustomerList, NoteList, LeadList };

bool isWrite(Command c) {
    return c == Command::CustomerAdd || c == Command::NoteAdd || c == Command::LeadSubmit;
}

// A fault that lets the file be read still fails every write.
bool failsReads(Fault f) {
    // Under these four a list refresh must succeed without a message, while a save must fail.
    return f != Fault::ReadOnlyFile && f != Fault::ReadOnlyFolder && f != Fault::DiskFull && f != Fault::ServerReadOnly;
}

// Faults that come to light only when a window sets up its connection.
bool beforeOpening(Fault f) {
    // For these the fault is made first and the windows are opened after it. A full disk also
    // moves the session to another folder, which windows already open would not follow.
    return f == Fault::WrongPassword || f == Fault::DiskFull;
}

} // namespace

// Must stand at global scope and ahead of the test functions, which pass both enums through
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Command)

class TestDatabaseFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faultShownAndNothingTypedLost_data();
    void faultShownAndNothingTypedLost();
    void saveWaitsWithoutFreezing_data();
    void saveWaitsWithoutFreezing();

private:
    // False when this machine cannot make the fault (a mount needs the right to mount).
    bool inject(Fault fault);
    // Undoes one inject() of the same fault and drops the pooled connections. Its QVERIFYs end
    // only this function.
    void mend(Fault fault);
    // Mounts and remembers the place for unmounting; false when the system refuses.
    bool mount(const QString& what, const QString& where, const char* type, unsigned long flags, const char* data);
    // Ends every session of the program on the server database, as a restart of the server does.
    void cutServerSessions();
    void openWindows();
    void run(Command command);
    // Read anew at each call, so after the full-disk fault both paths lead to the small disk.
    QString databaseFolder() const { return Session::instance().databaseFolder; }
    QString databasePath() const { return databaseFolder() + QStringLiteral("/Brelvanedb.mdb"); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainMenu> m_menu;
    // Where the file faults keep the good database until mend() puts it back.
    QString m_backup;
    // Mount points in the order they were made; they are unmounted from the last to the first.
    QStringList m_mounts;
    // A separate process that holds the lock on the database file; not started on the server.
    QProcess m_locker;
    // Another desktop's session on the server, holding its locks in an open transaction.
    std::optional<Connection> m_lockHolder;
    // Declared after the connection it runs on, so it is destroyed first; every explicit reset
    // keeps the same order.
    std::optional<Connection::Transaction> m_lock;
};

void TestDatabaseFaults::init() {
    m_env = std::make_unique<TestEnvironment>();
    // This customer and the lead below give the lists a row, and are the records that the list
    // deletes remove.
    m_env->addCustomer(QStringLiteral("Ann"), QStringLiteral("Lind"));
    m_env->addLead(QStringLiteral("Bo"));
    m_menu = std::make_unique<MainMenu>();
    QVERIFY(m_menu->start());
    // Windows opened from here on take their database from the session, so it must point at the
    // test's own.
    Session::instance().databaseFolder = m_env->databaseFolder();
    // A short wait for a locked file keeps the test quick; the program waits ten seconds.
    ConnectionSettings::setBusyTimeout(400);
    PgEngine::clearPool(); // server sessions take the wait when they connect
    m_backup = m_env->scratchFolder() + QStringLiteral("/backup.mdb");
}

void TestDatabaseFaults::cleanup() {
    // Windows go first, as they hold connections; then the lock holders, the pools, the mounts and
    // last the environment whose folder the mounts lie in.
    WindowRegistry::instance().closeAll();
    m_menu.reset();
    if (m_locker.state() != QProcess::NotRunning) {
        m_locker.kill();
        m_locker.waitForFinished();
    }
    // The transaction ends before its connection goes away, which releases the table locks on the
    // server.
    m_lock.reset();
    m_lockHolder.reset();
    SqliteEngine::clearPool();
    PgEngine::clearPool();
    // MNT_DETACH takes a mount out of the tree even while something still has a file open on it,
    // so the folder beneath can be cleared.
    while (!m_mounts.isEmpty())
        ::umount2(QFile::encodeName(m_mounts.takeLast()).constData(), MNT_DETACH);
    // Done after every server test, whatever its fault, because a failed check leaves the test
    // before mend() is reached. Both commands do no harm when nothing was changed.
    if (TestEnvironment::isServer() && m_env) {
        const QString database = m_env->serverDatabase();
        m_env->serverAdminCommand(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(database));
        m_env->serverAdminCommand(
            QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only").arg(database));
    }
    // The wait is shared by the whole process, so the short one from init() must not outlast the
    // test.
    ConnectionSettings::setBusyTimeout(10000);
    m_env.reset();
}

bool TestDatabaseFaults::mount(const QString& what, const QString& where, const char* type, unsigned long flags,
                               const char* data) {
    // The leading :: picks the system call over this method of the same name.
    if (::mount(QFile::encodeName(what).constData(), QFile::encodeName(where).constData(), type, flags, data) != 0)
        return false;
    m_mounts.append(where);
    return true;
}

void TestDatabaseFaults::cutServerSessions() {
    // Picks the sessions by database name, so those on other databases of the server live on.
    m_env->serverAdminCommand(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
            .arg(m_env->serverDatabase()));
}

bool TestDatabaseFaults::inject(Fault fault) {
    // Worked out before the switch, so it still names the original file after the full-disk case
    // has moved the session.
    const QString path = databasePath();
    // Saves the good file, writes the new content beside it and then swaps it in. QFile::rename
    // does not overwrite, hence the remove before it. A connection already open keeps the old
    // file, while the path now leads to the new one.
    auto replaceWith = [&](const QByteArray& bytes) {
        QFile::copy(path, m_backup);
        QFile replacement(path + QStringLiteral(".new"));
        if (replacement.open(QIODevice::WriteOnly))
            replacement.write(bytes);
        replacement.close();
        QFile::remove(path);
        QFile::rename(replacement.fileName(), path);
    };
    switch (fault) {
    case Fault::FileRemoved:
        QFile::rename(path, m_backup);
        break;
    case Fault::FolderRemoved:
        // mend() looks for the folder under this same ".away" name.
        QDir().rename(databaseFolder(), databaseFolder() + QStringLiteral(".away"));
        break;
    case Fault::WrongPassword:
        // The server gets its own password (here from the password file), never the database password.
        if (TestEnvironment::isServer())
            m_env->setServerPassword(QStringLiteral("not-the-password"));
        else
            SettingsStore::instance().setOption(QStringLiteral("DBPassword"), QStringLiteral("not-the-password"));
        break;
    case Fault::ServerGone:
        // New sessions are refused before the old ones are cut; the other way round, a window
        // could connect again in between. The setting alone leaves present sessions alive.
        m_env->serverAdminCommand(
            QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(m_env->serverDatabase()));
        cutServerSessions();
        break;
    case Fault::ServerReadOnly:
        // The default applies only to sessions that start after it, so the present ones are cut to
        // make it take hold.
        m_env->serverAdminCommand(
            QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(m_env->serverDatabase()));
        cutServerSessions();
        break;
    case Fault::RandomBytes: {
        QByteArray noise(16384, '\0');
        // Repeats the same bytes on each run. The product is unsigned and wraps at 32 bits, and
        // the cast keeps the low 8 bits after the shift: i = 0 gives 0, i = 1 gives 324027, of
        // which 187 is left.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        replaceWith(noise);
        break;
    }
    case Fault::EmptyFile:
        replaceWith({});
        break;
    case Fault::TruncatedCopy: {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Keeps the start of the file, so the header is whole but later pages are missing; a file
        // of 40960 bytes becomes one of 20480.
        replaceWith(file.readAll().left(int(file.size() / 2)));
        break;
    }
    case Fault::ReadOnlyFile:
    case Fault::ReadOnlyFolder: {
        const QString target = fault == Fault::ReadOnlyFile ? path : databaseFolder();
        // Permissions are enough for an ordinary user. For root the target is bound onto itself
        // and then remounted, in two calls because the first bind ignores a read-only flag.
        if (geteuid() != 0) {
            // The folder keeps its execute right, without which the files in it could not even be
            // opened for reading.
            QFile::setPermissions(target,
                                  fault == Fault::ReadOnlyFile ? QFile::ReadOwner : QFile::ReadOwner | QFile::ExeOwner);
            break;
        }
        // The owner of everything, root, writes through permissions: a read-only bind mount stops it.
        return mount(target, target, nullptr, MS_BIND, nullptr) &&
               mount(QString(), target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
    }
    case Fault::Locked: {
        if (TestEnvironment::isServer()) {
            // The connection must be open before the transaction starts on it, and both are kept
            // as members so that the lock outlives this function.
            m_lockHolder.emplace(m_env->connectionSettings());
            m_lockHolder->open();
            m_lock.emplace(*m_lockHolder);
            // ACCESS EXCLUSIVE shuts out plain SELECTs too, so the list refreshes fail as well as
            // the saves. The lock lasts until the transaction ends.
            m_lockHolder->execute(
                Statement("LOCK TABLE [ContactInfo], [LeadInfo], [QuickLead] IN ACCESS EXCLUSIVE MODE"));
            return true;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The password travels in the environment, not among the arguments, where a process
        // listing would show it.
        environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), TestEnvironment::password());
        m_locker.setProcessEnvironment(environment);
        m_locker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-loadworker"),
                       {QStringLiteral("locker"), QStringLiteral("0"), QStringLiteral("60"),
                        m_env->scratchFolder() + QStringLiteral("/locker.log"), databaseFolder()});
        // The worker writes "locked" to its log once it holds the file. Going on earlier would let
        // the command slip in before the lock; after 30 seconds the fault counts as not made.
        return QTest::qWaitFor(
            [&] {
                QFile log(m_env->scratchFolder() + QStringLiteral("/locker.log"));
                return log.open(QIODevice::ReadOnly) && log.readAll().contains("locked");
            },
            30000);
    }
    case Fault::DiskFull: {
        // The database moves onto a small disk of its own, which a filler then fills up.
        const QString small = m_env->scratchFolder() + QStringLiteral("/small");
        QDir().mkpath(small);
        // The file system holds 1 MiB, so the database must be smaller than that. Mounting needs
        // the right to do so, and false makes the test skip.
        if (!mount(QStringLiteral("tmpfs"), small, "tmpfs", 0, "size=1m"))
            return false;
        QFile::copy(path, small + QStringLiteral("/Brelvanedb.mdb"));
        // From here the session uses the copy on the small disk, and the original is left alone.
        Session::instance().databaseFolder = small;
        QFile filler(small + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        // The flush pushes each block out of QFile's buffer, so a full disk is noticed at once. At
        // 4096 bytes a block the loop ends after 256 rounds at the latest.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        break;
    }
    }
    return true;
}

void TestDatabaseFaults::mend(Fault fault) {
    // Connections made under the fault, or to a file that is about to be swapped, must not be
    // handed out again.
    SqliteEngine::clearPool();
    PgEngine::clearPool();
    switch (fault) {
    case Fault::FileRemoved:
        QVERIFY(QFile::rename(m_backup, databasePath()));
        break;
    case Fault::FolderRemoved:
        QVERIFY(QDir().rename(databaseFolder() + QStringLiteral(".away"), databaseFolder()));
        break;
    case Fault::WrongPassword:
        if (TestEnvironment::isServer())
            m_env->setServerPassword(TestEnvironment::serverPassword());
        else
            SettingsStore::instance().setOption(QStringLiteral("DBPassword"), TestEnvironment::password());
        break;
    case Fault::RandomBytes:
    case Fault::EmptyFile:
    case Fault::TruncatedCopy:
        // The bad file has to go first, since QFile::rename refuses a name that is taken.
        QVERIFY(QFile::remove(databasePath()));
        QVERIFY(QFile::rename(m_backup, databasePath()));
        break;
    case Fault::ReadOnlyFile:
    case Fault::ReadOnlyFolder:
        if (geteuid() != 0)
            QFile::setPermissions(fault == Fault::ReadOnlyFile ? databasePath() : databaseFolder(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Nothing is listed when permissions made the fault, so the loop then does nothing.
        while (!m_mounts.isEmpty())
            ::umount2(QFile::encodeName(m_mounts.takeLast()).constData(), MNT_DETACH);
        break;
    case Fault::Locked:
        // Covers both kinds of database: on a file the two optionals are empty, and on the server
        // no locker process is running.
        m_lock.reset();
        m_lockHolder.reset();
        m_locker.kill();
        // The system drops the file lock when the process ends, so the next command must wait for
        // that.
        m_locker.waitForFinished();
        break;
    case Fault::ServerGone:
        m_env->serverAdminCommand(
            QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(m_env->serverDatabase()));
        break;
    case Fault::ServerReadOnly:
        m_env->serverAdminCommand(
            QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only").arg(m_env->serverDatabase()));
        break;
    case Fault::DiskFull:
        // Only the filler goes; the session stays on the small disk, which is unmounted in
        // cleanup().
        QVERIFY(QFile::remove(databaseFolder() + QStringLiteral("/filler")));
        break;
    }
}

void TestDatabaseFaults::openWindows() {
    auto& windows = WindowRegistry::instance();
    // Lists are filled before any fault, so a later message comes from the command and not from
    // opening. A QVERIFY that fails here ends this helper only.
    for (RecordGrid* grid :
         {windows.show<CustomerList>()->grid(), windows.show<NoteList>()->grid(), windows.show<LeadList>()->grid()})
        QVERIFY(waitForFill(grid));
    NoteEditor* notes = windows.show<NoteEditor>();
    QVERIFY(QTest::qWaitFor([&] { return !notes->picker()->isLoading(); }, 20000));
    windows.show<CustomerEditor>();
    windows.show<LeadEditor>();
    // The quote in the name also shows that the save after mending takes it as plain text.
    QTest::keyClicks(windows.find<CustomerEditor>()->findChild<QLineEdit*>("Text1_0"), "Zed O'Fault");
    // A surname no other record has; the last check finds the saved customer by it.
    windows.find<CustomerEditor>()->findChild<QLineEdit*>("Text1_1")->insert(QStringLiteral("Müller"));
    QTest::keyClicks(windows.find<NoteEditor>()->findChild<QLineEdit*>("Text2_0"), "Fault note");
    windows.find<NoteEditor>()->findChild<QPlainTextEdit*>("Text2_1")->insertPlainText(QStringLiteral("two\nlines"));
    QTest::keyClicks(windows.find<LeadEditor>()->findChild<QLineEdit*>("Text1_0"), "Fault lead");
}

void TestDatabaseFaults::run(Command command) {
    auto& windows = WindowRegistry::instance();
    switch (command) {
    case Command::CustomerAdd:
        click(windows.find<CustomerEditor>(), "Command1");
        break;
    case Command::NoteAdd:
        click(windows.find<NoteEditor>(), "Command1");
        break;
    case Command::LeadSubmit:
        click(windows.find<LeadEditor>(), "Command1");
        break;
    case Command::CustomerList:
        click(windows.find<CustomerList>(), "Command1");
        // A list is filled after the click returns, and its error message comes with the end of
        // that fill.
        QVERIFY(waitForFill(windows.find<CustomerList>()->grid()));
        break;
    case Command::NoteList:
        click(windows.find<NoteList>(), "Command5");
        QVERIFY(waitForFill(windows.find<NoteList>()->grid()));
        break;
    case Command::LeadList:
        click(windows.find<LeadList>(), "Command4");
        QVERIFY(waitForFill(windows.find<LeadList>()->grid()));
        break;
    }
}

void TestDatabaseFaults::faultShownAndNothingTypedLost_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("cause"); // a pattern for the part of the message that names the cause
    // The names become part of the row tags, such as "file removed, note Add".
    struct Row {
        Fault fault;
        const char* name;
        const char* cause;
    };
    const std::vector<Row> serverFaults = {
        {Fault::ServerGone, "server gone", "Cannot connect to the database server.*not currently accepting"},
        {Fault::WrongPassword, "password refused", "password authentication failed"},
        {Fault::ServerReadOnly, "read-only database", "read-only transaction"},
        {Fault::Locked, "locked by another desktop", "in use by another user"},
    };
    const std::vector<Row> fileFaults = {
        {Fault::FileRemoved, "file removed", "does not exist"},
        {Fault::FolderRemoved, "folder removed", "does not exist or cannot be reached"},
        {Fault::WrongPassword, "wrong password", "password is wrong"},
        {Fault::RandomBytes, "random bytes", "not a Brelvane database"},
        {Fault::EmptyFile, "empty file", "holds no Brelvane tables"},
        {Fault::TruncatedCopy, "truncated copy", "malformed"},
        {Fault::ReadOnlyFile, "read-only file", "readonly"},
        {Fault::ReadOnlyFolder, "read-only folder", "readonly|unable to open"},
        {Fault::Locked, "locked by another desktop", "in use by another user"},
        {Fault::DiskFull, "disk full", "full"},
    };
    const struct {
        Command command;
        const char* name;
    } commands[] = {{Command::CustomerAdd, "customer Add"},    {Command::NoteAdd, "note Add"},
                    {Command::LeadSubmit, "Submit Lead"},      {Command::CustomerList, "customer list Re Fresh"},
                    {Command::NoteList, "notes list Refresh"}, {Command::LeadList, "lead list Refresh"}};
    // Every fault meets all six commands: 4 x 6 = 24 rows on the server, 10 x 6 = 60 on a file.
    for (const auto& f : TestEnvironment::isServer() ? serverFaults : fileFaults)
        for (const auto& c : commands)
            QTest::addRow("%s, %s", f.name, c.name) << f.fault << c.command << QString::fromLatin1(f.cause);
}

void TestDatabaseFaults::faultShownAndNothingTypedLost() {
    QFETCH(Fault, fault);
    QFETCH(Command, command);
    QFETCH(QString, cause);
    // Faults that strike a working program are made behind open windows with texts typed in them;
    // the other two have to be there when the windows connect.
    if (!beforeOpening(fault))
        openWindows();
    if (!inject(fault))
        BV_SKIP_UNLESS_COMPLETE_RUN("this machine cannot make the fault (mounting needs the right to mount)");
    if (beforeOpening(fault))
        openWindows();
    // Opening the windows under a fault may already have shown messages, and only those of the
    // command count below.
    Prompt::clearShown();
    run(command);
    // For example, a list refresh on a read-only file gives false || false and must stay silent,
    // while a customer Add there gives true.
    const bool fails = isWrite(command) || failsReads(fault);
    if (!fails) {
        QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
        // Leaves without mend(); cleanup() undoes the fault.
        return;
    }
    // One command gives one message, even if several steps of it ran into the same fault.
    QCOMPARE(Prompt::shown().size(), 1);
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Warning});
    const QString shown = Prompt::shown().constFirst();
    QVERIFY2(shown.contains(QRegularExpression(cause, QRegularExpression::CaseInsensitiveOption)), qPrintable(shown));
    QVERIFY(!shown.contains(TestEnvironment::password()));
    if (isWrite(command) && !failsReads(fault)) {
        // The engine's words for a database that takes no changes name neither the database nor a way out:
        // the message names both first and keeps the engine's words after them.
        const QString place = TestEnvironment::isServer()
                                  ? QStringLiteral("database server ") + PgAddress::display(databaseFolder())
                                  : QStringLiteral("database file \"") + QDir::toNativeSeparators(databasePath());
        // Three searches fix the order of the message: the database's name, then the advice, then
        // the engine's words.
        const qsizetype placeAt = shown.indexOf(place);
        QVERIFY2(placeAt >= 0, qPrintable(shown));
        const qsizetype adviceAt = shown.indexOf(QStringLiteral("then try again"));
        QVERIFY2(adviceAt > placeAt, qPrintable(shown));
        // The search begins at the advice, so the same words earlier in the message do not count.
        // A miss gives -1.
        QVERIFY2(shown.indexOf(QRegularExpression(cause, QRegularExpression::CaseInsensitiveOption), adviceAt) > 0,
                 qPrintable(shown));
    }

    // Nothing typed is lost: the boxes keep their texts.
    auto& windows = WindowRegistry::instance();
    // All three editors are checked, whichever window the command belonged to.
    QCOMPARE(windows.find<CustomerEditor>()->findChild<QLineEdit*>("Text1_0")->text(), QStringLiteral("Zed O'Fault"));
    QCOMPARE(windows.find<NoteEditor>()->findChild<QPlainTextEdit*>("Text2_1")->toPlainText(),
             QStringLiteral("two\nlines"));
    QCOMPARE(windows.find<LeadEditor>()->findChild<QLineEdit*>("Text1_0")->text(), QStringLiteral("Fault lead"));

    // Once the fault is mended, the same command goes through. A password reaches a window only when it is
    // opened again.
    mend(fault);
    if (fault == Fault::WrongPassword)
        return;
    Prompt::clearShown();
    run(command);
    // The customer and note editors say "Complete" after a save; the lead editor and the lists say
    // nothing.
    QVERIFY2(Prompt::shown().isEmpty() || Prompt::shown() == QStringList{QStringLiteral("Complete")},
             qPrintable(Prompt::shown().join('\n')));
    if (command == Command::CustomerAdd) {
        // A connection of the test's own, so the record is read from the database and not from
        // what a window shows.
        Connection c(Session::instance().connectionSettings());
        c.open();
        QCOMPARE(c.query(Statement("select FirstName from ContactInfo where LastName = 'Müller'")).value(0),
                 QStringLiteral("Zed O'Fault"));
    }
}

namespace {

// Counts the paints of a window.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false lets each event go on to the window, so counting changes nothing in how it
    // behaves.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void TestDatabaseFaults::saveWaitsWithoutFreezing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("message"); // shown after the save
    QTest::addColumn<QString>("check");       // a count that the save made 1 (or 0 for a delete)
    // The pattern is open at both ends because in an Update the typed name joins the "Held"
    // already in the box. The doubled quote is SQL's way to write one.
    const QString customerSaved =
        QStringLiteral("select count(*) from ContactInfo where FirstName like '%Zed O''Fault%'");
    QTest::newRow("customer Add") << "FormCustomerInfo"
                                  << "Command1" << QStringList{"Complete"} << customerSaved;
    // Same window and button as the Add; the test tells them apart by this row's name and selects
    // a customer for it.
    QTest::newRow("customer Update") << "FormCustomerInfo"
                                     << "Command1" << QStringList{"Complete"} << customerSaved;
    // One matching record is there beforehand, so 1 - count(*) is 0 while it exists and 1 once it
    // is deleted.
    QTest::newRow("customer Delete") << "FormCustomerInfo"
                                     << "Command4" << QStringList{}
                                     << "select 1 - count(*) from ContactInfo where LastName = 'Customer'";
    QTest::newRow("note Add") << "FormNoteInfo"
                              << "Command1" << QStringList{"Complete"}
                              << "select count(*) from LeadInfo where LeadName2 = 'Fault note'";
    QTest::newRow("Submit Lead") << "FormQuickLead"
                                 << "Command1" << QStringList{}
                                 << "select count(*) from QuickLead where Name = 'Fault lead'";
    // The test deletes row 0 of the list, so this check relies on the customer from init() being
    // listed ahead of the one added later.
    QTest::newRow("customer list Delete")
        << "FormCustomers"
        << "Command5" << QStringList{} << "select 1 - count(*) from ContactInfo where LastName = 'Lind'";
    QTest::newRow("notes list Delete") << "FormNotes"
                                       << "Command3" << QStringList{}
                                       << "select 1 - count(*) from LeadInfo where LeadName2 = 'Listed note'";
    QTest::newRow("lead list Delete") << "FormLeads"
                                      << "Command1" << QStringList{}
                                      << "select 1 - count(*) from QuickLead where Name = 'Bo'";
}

void TestDatabaseFaults::saveWaitsWithoutFreezing() {
    QFETCH(QString, window);
    QFETCH(QString, command);
    QFETCH(QStringList, message);
    QFETCH(QString, check);
    // The program's own wait: the save waits while the file is held, and is let go by the test meanwhile.
    ConnectionSettings::setBusyTimeout(10000);
    PgEngine::clearPool();
    const qint64 customer = m_env->addCustomer(QStringLiteral("Held"), QStringLiteral("Customer"));
    m_env->addNote(customer, QStringLiteral("Listed note"));
    // The tag must stay exactly as written in the data function, or the Add row would turn into a
    // second Update.
    const bool adding = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("customer Add");
    // Has to be set before the windows open, as the editor takes its customer from it; 0 leaves it
    // empty for a new one.
    Session::instance().selectedCustomerID = adding ? 0 : customer;
    openWindows();
    QWidget* form = nullptr;
    // The visibility test passes over hidden windows that bear the same name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == window && w->isVisible())
            form = w;
    QVERIFY(form);
    const bool isList = window == QLatin1String("FormCustomers") || window == QLatin1String("FormNotes") ||
                        window == QLatin1String("FormLeads");
    const bool deleting = isList || command == QLatin1String("Command4");
    // A list deletes its selected row; a form without a grid skips this.
    if (auto* grid = form->findChild<RecordGrid*>())
        grid->selectRow(0);
    // Queued ahead of the click, because the delete asks its question while the click is still
    // being handled.
    if (deleting)
        Prompt::queueAnswer(Prompt::Answer::Yes);
    auto* button = form->findChild<QPushButton*>(command);
    QVERIFY(button);
    PaintCounter counter;
    form->installEventFilter(&counter);
    // Locked only after the windows have loaded, since their own reads would wait on the lock too.
    QVERIFY(inject(Fault::Locked));
    Prompt::clearShown();

    // Set at the end of the timer's checks, so it stays false when the timer never fired or a
    // check in it failed.
    bool seenWhileWaiting = false;
    QTimer during;
    during.setSingleShot(true);
    connect(&during, &QTimer::timeout, form, [&] {
        // The save is waiting for the database: the window paints, shows it is busy and takes no second save.
        counter.paints = 0;
        form->update();
        // Runs the event loop until the paint arrives; the count was set to 0 above, so earlier
        // paints do not pass for this one.
        QTRY_VERIFY(counter.paints > 0);
        QVERIFY(!button->isEnabled());
        QCOMPARE(form->cursor().shape(), Qt::BusyCursor);
        // The button is disabled, so this press must do nothing. A second Add would make the final
        // count 2 instead of 1.
        QTest::mouseClick(button, Qt::LeftButton);
        // Nothing shown yet but a delete's question.
        QCOMPARE(Prompt::shown().size(), deleting ? 1 : 0);
        seenWhileWaiting = true;
        // Frees the tables from inside the waiting save. Without it the save would wait out its
        // ten seconds and fail.
        mend(Fault::Locked);
    });
    // Started before the click, because the click returns only when the save is over. The timer
    // can fire only if the save lets events through while it waits.
    during.start(0);
    QTest::mouseClick(button, Qt::LeftButton);
    // Fails when the save blocked the event loop, which is the freeze this test is named for.
    QVERIFY(seenWhileWaiting);
    // The message comes after the save, and the command is back.
    QCOMPARE(Prompt::shown().mid(deleting ? 1 : 0), message);
    QVERIFY(button->isEnabled());
    QVERIFY(form->cursor().shape() != Qt::BusyCursor);
    Connection c(Session::instance().connectionSettings());
    c.open();
    // Read through a new connection, so the change must have been committed and not just shown in
    // the window.
    QCOMPARE(c.query(Statement(check)).value(0), QStringLiteral("1"));
}

QTEST_MAIN(TestDatabaseFaults)
#include "tst_databasefaults.moc"
