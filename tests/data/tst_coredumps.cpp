// The program's memory holds the database password: no core file, no other process of the user reading it.
#include "data/CoreDumps.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bv;

class TestCoreDumps : public QObject {
    Q_OBJECT
private slots:
    void forbidLeavesNothingToDump();
    void adminToolForbidsThemFirst();
};

void TestCoreDumps::forbidLeavesNothingToDump() {
    QVERIFY(CoreDumps::forbid());
    QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
    QCOMPARE(limit.rlim_cur, rlim_t(0));
    QCOMPARE(limit.rlim_max, rlim_t(0));
}

// The built tool, run as a user of its own, waits at its password prompt. A process that may not be dumped has
// the files of its /proc entry owned by root, and a core file size limit of 0.
void TestCoreDumps::adminToolForbidsThemFirst() {
    QTemporaryDir home;
    QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(name), home.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no keychain: the tool asks for the password
    QProcess admin;
    admin.setProcessEnvironment(environment);
    admin.setProcessChannelMode(QProcess::MergedChannels); // the prompt goes to the standard error
    const QStringList command{QStringLiteral(BRELVANE_ADMIN_PROGRAM), QStringLiteral("check"),
                              QStringLiteral("--database"), home.path()};
    if (::geteuid() == 0) // root's own processes belong to root whatever their state: the tool runs as nobody
        admin.start(QStringLiteral("setpriv"),
                    QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
    else
        admin.start(command.first(), command.mid(1));
    QVERIFY2(admin.waitForStarted(), qPrintable(admin.errorString()));
    QByteArray said;
    while (!said.contains("Database password:") && admin.state() == QProcess::Running) {
        admin.waitForReadyRead(30000);
        said += admin.readAll();
    }
    QVERIFY2(said.contains("Database password:"), said.constData());

    const QString proc = QStringLiteral("/proc/%1").arg(admin.processId());
    struct stat entry {};
    QCOMPARE(::stat(QFile::encodeName(proc + QStringLiteral("/status")).constData(), &entry), 0);
    QCOMPARE(entry.st_uid, uid_t(0));
    QFile limits(proc + QStringLiteral("/limits"));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    QByteArray coreLine;
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max core file size"))
            coreLine = line.simplified();
    QCOMPARE(coreLine, QByteArray("Max core file size 0 0 bytes"));
    admin.kill();
    admin.waitForFinished();
}

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "tst_coredumps.moc"
