// One desktop's share of the load on a shared database: adds, updates and deletes customers with their notes
// and quick leads, or lists and filters, until its time is up. Every write that the database acknowledged is
// written to the log (one line, flushed) before the next operation, so that a checker can tell afterwards
// what must be in the database, also when this process is killed in the middle of a write.
//
//   brelvane-loadworker <writer|reader|locker> <worker number> <seconds> <log file> <database folder or URI>
// A locker holds the whole database with an unfinished write for the given time, as a desktop that hangs in
// the middle of a save would. A "daily" worker takes the backup of the day when it is due (logging "daily
// taken <file>" or "daily not due"); a "backup" worker takes backups until its time is up, logging "backup
// <file>" for each one written and verified; a "restore" worker restores the backup named by the environment
// variable BRELVANE_LOAD_BACKUP once, logging "restored" or "refused <why>".
// The password is read from the environment variable BRELVANE_LOAD_PASSWORD; BRELVANE_LOAD_WAIT_MS, where set,
// is how long the worker waits for a busy file instead of the program's usual wait.
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "safety/Backups.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace bv;

namespace {

struct Log {
    QFile file;
    void line(const QString& text) {
        file.write(text.toUtf8() + '\n');
        file.flush();
    }
};

struct Customer {
    qint64 id;
    int version;
};

// A failure is logged and the worker goes on, as a user would after the message.
template <class F> bool attempt(Log& log, const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const DatabaseError& e) {
        log.line(QStringLiteral("err %1 %2").arg(QLatin1String(what), e.description()));
        return false;
    }
}

void writer(Log& log, int worker, const ConnectionSettings& settings, const QDeadlineTimer& deadline) {
    Connection c(settings);
    QRandomGenerator random(quint32(worker * 7919 + 1));
    std::vector<Customer> mine;
    int sequence = 0;
    while (!deadline.hasExpired()) {
        const int dice = int(random.bounded(10));
        if (dice < 5 || mine.empty()) {
            // A customer with one note, as the customer and note editors add them.
            const QString name = QStringLiteral("w%1-%2").arg(worker).arg(++sequence);
            qint64 id = 0;
            if (attempt(log, "add", [&] {
                    Connection::Scope open(c);
                    Connection::Transaction t(c);
                    c.execute(Statement("insert into ContactInfo ([FirstName], [LastName], [phone1], [Email1f], "
                                        "[City], [Modified]) values (?, ?, ?, ?, ?, ?)")
                                  .bind(name)
                                  .bind(QStringLiteral("O'Load"))
                                  .bind(QString::number(sequence))
                                  .bind(name + QStringLiteral("@example.com"))
                                  .bind(QStringLiteral("v0"))
                                  .bind(DateText::nowStored()));
                    id = c.lastInsertId();
                    c.execute(Statement("insert into LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, "
                                        "Modified, ContactID) values (?, ?, ?, ?, ?, ?)")
                                  .bind(name)
                                  .bind(QStringLiteral("note of ") + name)
                                  .bind(QString())
                                  .bind(name)
                                  .bind(DateText::nowStored())
                                  .bind(id));
                    t.commit();
                })) {
                log.line(QStringLiteral("add %1 %2").arg(id).arg(name));
                mine.push_back({id, 0});
            }
        } else if (dice < 8) {
            Customer& chosen = mine[size_t(random.bounded(int(mine.size())))];
            const int version = chosen.version + 1;
            qint64 changed = 0;
            if (attempt(log, "update", [&] {
                    Connection::Scope open(c);
                    changed = c.execute(Statement("update ContactInfo set [City]= ? where id = ?")
                                            .bind(QStringLiteral("v%1").arg(version))
                                            .bind(chosen.id));
                })) {
                chosen.version = version;
                log.line(QStringLiteral("update %1 v%2 %3").arg(chosen.id).arg(version).arg(changed));
            }
        } else if (dice < 9) {
            const size_t index = size_t(random.bounded(int(mine.size())));
            const qint64 id = mine[index].id;
            if (attempt(log, "delete", [&] {
                    Connection::Scope open(c);
                    Connection::Transaction t(c);
                    c.execute(Statement("delete from contactinfo where id = ?").bind(id));
                    c.execute(Statement("delete from leadinfo where contactid = ?").bind(id));
                    t.commit();
                })) {
                log.line(QStringLiteral("delete %1").arg(id));
                mine.erase(mine.begin() + ptrdiff_t(index));
            }
        } else {
            const QString name = QStringLiteral("lead w%1-%2").arg(worker).arg(++sequence);
            qint64 id = 0;
            if (attempt(log, "lead", [&] {
                    Connection::Scope open(c);
                    c.execute(Statement("insert into QuickLead ([Name],[Phone],[Email],[Lead],[Modified],[Status]) "
                                        " values (?, ?, ?, ?, ?, ?)")
                                  .bind(name)
                                  .bind(QString())
                                  .bind(QString())
                                  .bind(QStringLiteral("100% _sure_"))
                                  .bind(DateText::nowStored())
                                  .bind(QStringLiteral("New")));
                    id = c.lastInsertId();
                })) {
                log.line(QStringLiteral("lead %1 %2").arg(id).arg(name));
            }
        }
    }
}

void reader(Log& log, int worker, const ConnectionSettings& settings, const QDeadlineTimer& deadline) {
    Connection c(settings);
    int reads = 0;
    while (!deadline.hasExpired()) {
        const bool filter = (reads + worker) % 2 == 0;
        attempt(log, "list", [&] {
            Connection::Scope open(c);
            Statement s = filter ? Statement("select distinct * from ContactInfo  where 1=1  and [LastName] like ? "
                                             "order by 1")
                                       .bind(QStringLiteral("%load%"))
                                 : Statement("select  a.id, a.FirstName as 'First Name', b.LEadName2 as 'Note Name' "
                                             "from ContactInfo as a left outer join LeadInfo as b on a.id = "
                                             "b.contactid  order by 1");
            Result r = c.query(s);
            while (!r.eof())
                r.moveNext();
        });
        ++reads;
    }
    log.line(QStringLiteral("reads %1").arg(reads));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        fprintf(
            stderr,
            "usage: brelvane-loadworker <writer|reader|locker|daily|backup|restore> <n> <seconds> <log> <database>\n");
        return 2;
    }
    Log log;
    log.file.setFileName(args[4]);
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    ConnectionSettings settings;
    settings.target = args[5];
    settings.password = qEnvironmentVariable("BRELVANE_LOAD_PASSWORD");
    if (const int waitMs = qEnvironmentVariableIntValue("BRELVANE_LOAD_WAIT_MS"); waitMs > 0)
        ConnectionSettings::setBusyTimeout(waitMs);
    // The first open derives the key, which takes a while on a busy machine: the load time counts from when
    // this desktop is ready, so that every worker gets its share of time together with the others.
    attempt(log, "open", [&] {
        Connection c(settings);
        c.open();
    });
    const QDeadlineTimer deadline(qint64(args[3].toDouble() * 1000));
    log.line(QStringLiteral("start"));
    if (args[1] == QLatin1String("locker")) {
        attempt(log, "lock", [&] {
            Connection c(settings);
            c.open();
            c.execute(Statement("BEGIN EXCLUSIVE"));
            c.execute(Statement("update QuickLead set Status = Status"));
            log.line(QStringLiteral("locked"));
            while (!deadline.hasExpired())
                QThread::msleep(50);
        });
    } else if (args[1] == QLatin1String("daily")) {
        attempt(log, "daily", [&] {
            const auto taken = Backups::takeDailyIfDue(settings.databasePath(), settings.password);
            log.line(taken ? QStringLiteral("daily taken ") + taken->path : QStringLiteral("daily not due"));
        });
    } else if (args[1] == QLatin1String("backup")) {
        while (!deadline.hasExpired())
            attempt(log, "backup", [&] {
                log.line(QStringLiteral("backup ") + Backups::take(settings.databasePath(), settings.password).path);
            });
    } else if (args[1] == QLatin1String("restore")) {
        attempt(log, "restore", [&] {
            const auto outcome = Backups::restore(settings.databasePath(), settings.password,
                                                  qEnvironmentVariable("BRELVANE_LOAD_BACKUP"));
            log.line(outcome.restored ? QStringLiteral("restored") : QStringLiteral("refused ") + outcome.message);
        });
    } else if (args[1] == QLatin1String("writer"))
        writer(log, args[2].toInt(), settings, deadline);
    else
        reader(log, args[2].toInt(), settings, deadline);
    log.line(QStringLiteral("done"));
    return 0;
}
