/*
 * Plays one desktop of a load run: the calling thread adds, updates and deletes customers, notes
 * and leads, a second thread reads lists and runs the quick find, and a third imports a file when
 * the order names one. The run opens the database once, sets the deadline that ends the two loops,
 * joins its threads and then writes the times. Acknowledged writes go to the log under their
 * markers, so the log tells what the database should hold. Customers are shared between the two
 * loops under a mutex, while notes and leads stay with the editor thread.
 */
#include "LoadDesktop.h"

#include "customers/CustomerQueries.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "exchange/ImportPlan.h"
#include "exchange/Importer.h"
#include "find/FindIndex.h"
#include "find/QuickFind.h"
#include "leads/LeadQueries.h"
#include "notes/NoteQueries.h"
#include "settings/SortToggle.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace bv::bench::load {

// Desktop 3 with sequence 42 gives cu03q000042. The desktop number keeps markers of different
// desktops apart, and the zero padding keeps one marker from being the beginning of another while
// the numbers fit their widths.
QString customerMarker(int desktop, int sequence) {
    return QStringLiteral("cu%1q%2").arg(desktop, 2, 10, QLatin1Char('0')).arg(sequence, 6, 10, QLatin1Char('0'));
}

QString noteMarker(int desktop, int sequence) {
    return QStringLiteral("no%1q%2").arg(desktop, 2, 10, QLatin1Char('0')).arg(sequence, 6, 10, QLatin1Char('0'));
}

QString leadMarker(int desktop, int sequence) {
    return QStringLiteral("le%1q%2").arg(desktop, 2, 10, QLatin1Char('0')).arg(sequence, 6, 10, QLatin1Char('0'));
}

// Carries no desktop number: row 7 is imq000007 in each file written.
QString importMarker(int row) {
    return QStringLiteral("imq%1").arg(row, 6, 10, QLatin1Char('0'));
}

// Builds the whole text in memory and writes it at once. When the file cannot be opened it returns
// without a word, so the caller has to notice the absent file.
void writeImportFile(const QString& path, int rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray text = "First Name,Last Name,Business Phone,E-mail Address,Company,Business City,Notes\r\n";
    // Row 0 becomes imq000000 with phone +1 555 7000000. The marker fills both places of %1, the
    // first name and the e-mail address, and the company is quoted because it contains a comma.
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("%1,Importson,+1 555 %2,%1@example.com,\"Load Import, Inc.\",Springfield,"
                               "\"row %3 of the load run's import\"\r\n")
                    .arg(importMarker(i))
                    .arg(7000000 + i)
                    .arg(i)
                    .toUtf8();
    file.write(text);
}

namespace {

// The changed records after which the find window has the quick-find index catch up.
constexpr qint64 kCatchUpAfter = 200;

// Both the customers added and the last-name filter draw from this list, so the filter has rows to
// find. The literal 5 used in those two places must follow its length.
const char* const kLastNames[] = {"Andersen", "Brennan", "Castillo", "Dufresne", "Eklund"};

// The lines a desktop writes: each is flushed before the next operation begins, so that what the coordinator
// reads is what the database acknowledged.
class Log {
public:
    explicit Log(const QString& path)
        : m_file(path) {
        // Append keeps whatever lines the file already holds.
        m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void line(const QString& text) {
        std::lock_guard lock(m_mutex);
        QString one = text;
        // An error description may span several lines; a reader that goes line by line needs each
        // record on one.
        one.replace(QLatin1Char('\n'), QLatin1String(" / "));
        m_file.write(one.toUtf8() + '\n');
        m_file.flush();
    }

private:
    std::mutex m_mutex;
    QFile m_file;
};

// The time of every operation, by its name.
class Times {
public:
    // Keeps the pointer and not the text, so the name must live until write() is done. The string
    // literals passed here do.
    void add(const char* operation, double ms) {
        std::lock_guard lock(m_mutex);
        m_times.emplace_back(operation, ms);
    }
    // Takes no lock, so it may run only after the other threads are joined. Operation names
    // contain spaces, as in "customer add 3.217", so the time is what follows the last space.
    void write(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray text;
        for (const auto& [operation, ms] : m_times)
            text += QByteArray(operation) + ' ' + QByteArray::number(ms, 'f', 3) + '\n';
        file.write(text);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<const char*, double>> m_times;
};

// One customer of this desktop as its last acknowledged save left it.
struct Customer {
    QString marker;
    qint64 id = 0;
    customers::BoxTexts texts;
    // Counts the acknowledged updates; the text at index 11 is "c" followed by this number.
    int version = 0;
    bool kept = false; // never deleted: the quick find looks for it
};

struct Note {
    QString marker;
    qint64 id = 0;
    // The marker of the customer the note belongs to, by which the note is dropped when that
    // customer is deleted.
    QString customer;
    NoteQueries::NoteText text;
    int version = 0;
};

struct Lead {
    QString marker;
    qint64 id = 0;
    LeadQueries::LeadTexts texts;
    // Counts the acknowledged updates, and the text at index 4 is "s" followed by it.
    int version = 0;
};

// Counts the rows of a list read, as a list's model takes them in.
class RowCounter final : public BatchCollector {
public:
    void begin(const Result&) override {}
    // Returns the size of the batch so far, not the total.
    int add(const Result&) override {
        ++m_total;
        return ++m_batch;
    }
    // Posts an empty task where a model would take its rows, then starts the next batch at zero.
    // The total runs on.
    void handOver(const BackgroundRead::Post& post) override {
        post([] {});
        m_batch = 0;
    }
    qint64 total() const { return m_total; }

private:
    int m_batch = 0;
    qint64 m_total = 0;
};

class Desktop {
public:
    // The seed depends on the desktop's number alone: desktop 1 gets 7936, desktop 2 gets 15855.
    // The threads share the generator, so the sequence of numbers repeats between runs but which
    // thread draws which does not.
    explicit Desktop(const DesktopOrder& order)
        : m_order(order)
        , m_log(order.logPath)
        , m_random(quint32(order.number * 7919 + 17)) {
        m_settings.target = order.target;
        m_settings.password = qEnvironmentVariable("BRELVANE_LOAD_PASSWORD");
        m_settings.serverPassword = qEnvironmentVariable("BRELVANE_LOAD_SERVER_PASSWORD");
    }

    // Returns 1 when the first open fails; the log then has the error but no "start", and no times
    // are written. Later failures of single operations do not change the result 0.
    int run() {
        // The first open derives the file's key or makes the server's connection: the time of the run counts from
        // when the desktop is ready.
        if (!attempt("open", [&] {
                Connection c(m_settings);
                c.open();
            }))
            return 1;
        m_log.line(QStringLiteral("start"));
        // Set before the threads start, so they can read it without a lock. The loops look at it
        // only between operations, so one begun just before the end still runs to completion.
        m_deadline = QDeadlineTimer(qint64(m_order.seconds * 1000));
        std::thread lists([this] { listWindow(); });
        std::thread importing;
        // The import does not look at the deadline; the desktop waits for it however long it
        // takes.
        if (!m_order.importFile.isEmpty())
            importing = std::thread([this] { importWindow(); });
        editorWindow();
        lists.join();
        if (importing.joinable())
            importing.join();
        // Comes after the joins because write() reads the list unlocked. "done" then tells that
        // the times were dealt with and no more operations follow.
        m_times.write(m_order.timesPath);
        m_log.line(QStringLiteral("done"));
        return 0;
    }

private:
    // Runs one operation, timed. A duplicate is told as the customer editor tells it; any other failure is
    // logged with its message and the desktop goes on, as a user would after the message.
    template <class F> bool attempt(const char* operation, F&& f) {
        // Returns true only when f finished, so callers change their own records just for
        // acknowledged work. Database failures, duplicates included, are timed like successes;
        // other failures are only logged.
        QElapsedTimer clock;
        clock.start();
        try {
            f();
            m_times.add(operation, double(clock.nsecsElapsed()) / 1e6);
            return true;
        } catch (const DatabaseError& e) {
            m_times.add(operation, double(clock.nsecsElapsed()) / 1e6);
            // The customer editor shows its duplicate message for exactly this kind of failure.
            m_log.line(QStringLiteral("%1 %2 %3")
                           .arg(e.kind() == DatabaseError::Kind::UniqueViolation ? QStringLiteral("dup")
                                                                                 : QStringLiteral("err"),
                                QLatin1String(operation), e.codeText() + QLatin1Char(' ') + e.description()));
        } catch (const exchange::ImportError& e) {
            m_log.line(QStringLiteral("err %1 %2").arg(QLatin1String(operation), e.reason()));
        } catch (const std::exception& e) {
            // An exception that left a thread's function would end the whole process, so it
            // becomes a log line here.
            m_log.line(QStringLiteral("err %1 %2").arg(QLatin1String(operation), QString::fromUtf8(e.what())));
        }
        return false;
    }

    void pause() {
        // Draws from 0 to twice the think time, which makes the think time the average: 50 ms
        // gives pauses of 0 to 100 ms.
        if (m_order.thinkMs > 0)
            QThread::msleep(ulong(bounded(2 * m_order.thinkMs + 1)));
    }

    // Gives 0 to n - 1, so n must be positive; callers that pick from a list make sure it has
    // entries. The lock is needed because the editor and list threads share one generator.
    int bounded(int n) {
        std::lock_guard lock(m_randomMutex);
        return int(m_random.bounded(n));
    }

    // --- the editors: saves, updates and deletes -------------------------------------------------------------

    void editorWindow() {
        while (!m_deadline.hasExpired()) {
            // The limits are cumulative: 25 to 36 makes 12 draws in 100 an update. With no
            // customers yet each draw adds one, which is why updateCustomer() and addNote() can
            // pick without checking for an empty list.
            const int dice = bounded(100);
            if (dice < 25 || m_customers.empty())
                addCustomer();
            else if (dice < 37)
                updateCustomer();
            else if (dice < 44)
                deleteCustomer();
            else if (dice < 58)
                addNote();
            else if (dice < 66)
                updateNote();
            else if (dice < 71)
                deleteNote();
            else if (dice < 83)
                addLead();
            else if (dice < 90)
                updateLead();
            else if (dice < 94)
                deleteLead();
            else if (dice < 96)
                saveClash();
            else
                continue;
            // Draws of 96 to 99 skip this pause and roll again at once. An operation that found
            // nothing to work on still pauses.
            pause();
        }
    }

    // Runs a statement as the editors' save runs it: a connection of its own, open around the one statement.
    qint64 save(const Statement& statement, qint64* newId = nullptr) {
        Connection connection(m_settings);
        Connection::Scope open(connection);
        const qint64 changed = connection.execute(statement);
        // The ID is that of the last insert on this connection, so it is read before the
        // connection goes out of scope.
        if (newId)
            *newId = connection.lastInsertId();
        return changed;
    }

    void addCustomer() {
        Customer c;
        // The number is used up even if the insert fails, so a marker is not given out twice.
        c.marker = customerMarker(m_order.number, ++m_sequence);
        // Sequence numbers 4, 8, 12 and so on are kept. Notes and leads use the same counter, so
        // this is not exactly each fourth customer.
        c.kept = m_sequence % 4 == 0;
        c.texts[0] = c.marker;
        c.texts[1] = QLatin1String(kLastNames[m_sequence % 5]);
        // The number is unique to desktop and sequence: desktop 3 with sequence 42 gives 3000042.
        c.texts[2] = QStringLiteral("+1 555 %1").arg(m_order.number * 1000000 + m_sequence);
        c.texts[7] = c.marker + QStringLiteral("@example.com");
        c.texts[11] = QStringLiteral("c0");
        c.texts[17] = QStringLiteral("Desktop %1 O'Load").arg(m_order.number);
        if (attempt("customer add", [&] { save(customers::insertCustomer(c.texts, DateText::nowStored()), &c.id); })) {
            m_log.line(QStringLiteral("cadd %1 %2 %3").arg(c.marker).arg(c.id).arg(c.texts[11]));
            // Appending can move the vector's elements while the list thread walks them.
            std::lock_guard lock(m_customersMutex);
            m_customers.push_back(c);
        }
    }

    void updateCustomer() {
        // The reference stays good without the lock because only this thread adds or erases
        // customers.
        Customer& c = m_customers[size_t(bounded(int(m_customers.size())))];
        // The change is made on a copy, so a failed save leaves the record as the database last
        // acknowledged it.
        customers::BoxTexts texts = c.texts;
        texts[11] = QStringLiteral("c%1").arg(c.version + 1);
        qint64 changed = 0;
        if (attempt("customer update", [&] { changed = save(customers::updateCustomer(texts, c.id)); })) {
            // Only this desktop's editor works on its customers, so a count other than one is
            // logged as an error and the record stays unchanged.
            if (changed != 1) {
                m_log.line(QStringLiteral("err customer update %1 changed %2 rows").arg(c.marker).arg(changed));
                return;
            }
            {
                // Held only for the assignment, not during the save, so that the list thread does
                // not wait for the database.
                std::lock_guard lock(m_customersMutex);
                c.texts = texts;
                ++c.version;
            }
            m_log.line(QStringLiteral("cupd %1 %2").arg(c.marker, texts[11]));
        }
    }

    // The customer editor's Delete: the customer and all of its notes, together.
    void deleteCustomer() {
        // Holds positions in m_customers, not customers. Kept ones are left out because the quick
        // find may be looking for them at this moment.
        std::vector<size_t> candidates;
        for (size_t i = 0; i < m_customers.size(); ++i)
            if (!m_customers[i].kept)
                candidates.push_back(i);
        if (candidates.empty())
            return;
        const size_t index = candidates[size_t(bounded(int(candidates.size())))];
        // A copy, because the marker is still needed after the element is erased.
        const Customer c = m_customers[index];
        qint64 changed = 0;
        if (attempt("customer delete", [&] {
                Connection connection(m_settings);
                Connection::Scope open(connection);
                // Both deletes take effect at the commit, so other desktops do not see the
                // customer gone and its notes still there.
                Connection::Transaction transaction(connection);
                changed = connection.execute(customers::deleteCustomer(c.id));
                connection.execute(customers::deleteCustomerNotes(c.id));
                transaction.commit();
            })) {
            // Unlike an update, a delete with an unexpected count still gets its cdel line and
            // leaves the list.
            if (changed != 1)
                m_log.line(QStringLiteral("err customer delete %1 changed %2 rows").arg(c.marker).arg(changed));
            m_log.line(QStringLiteral("cdel %1").arg(c.marker));
            {
                std::lock_guard lock(m_customersMutex);
                m_customers.erase(m_customers.begin() + ptrdiff_t(index));
            }
            // These notes went with the customer. Left here, a later update would pick one and
            // change no rows. They get no ndel lines, so a reader of the log must infer them from
            // cdel.
            std::erase_if(m_notes, [&](const Note& n) { return n.customer == c.marker; });
        }
    }

    void addNote() {
        const Customer& c = m_customers[size_t(bounded(int(m_customers.size())))];
        Note n;
        n.marker = noteMarker(m_order.number, ++m_sequence);
        n.customer = c.marker;
        n.text.name = n.marker;
        n.text.description = QStringLiteral("d0");
        // Percent and underscore are wildcards in SQL's LIKE and a semicolon ends a statement;
        // here they are plain characters of the text.
        n.text.misc = QStringLiteral("called back; 100% _sure_");
        // Cut to the length limit that NoteQueries sets for the source.
        n.text.source =
            NoteQueries::customerDisplayText(c.texts[0], c.texts[1], c.texts[17]).left(NoteQueries::kSourceLength);
        if (attempt("note add", [&] { save(NoteQueries::insertNote(n.text, DateText::nowStored(), c.id), &n.id); })) {
            // A line reads like "nadd no03q000043 17 cu03q000042 d0": marker, ID, the customer's
            // marker, and the description that later updates count up.
            m_log.line(QStringLiteral("nadd %1 %2 %3 %4").arg(n.marker).arg(n.id).arg(c.marker, n.text.description));
            m_notes.push_back(n);
        }
    }

    void updateNote() {
        if (m_notes.empty())
            return;
        Note& n = m_notes[size_t(bounded(int(m_notes.size())))];
        NoteQueries::NoteText text = n.text;
        // The first update writes d1, the next d2; a failed one leaves the version alone, so its
        // number is tried again.
        text.description = QStringLiteral("d%1").arg(n.version + 1);
        qint64 changed = 0;
        if (attempt("note update",
                    [&] { changed = save(NoteQueries::updateNote(text, DateText::nowStored(), n.id)); })) {
            if (changed != 1) {
                m_log.line(QStringLiteral("err note update %1 changed %2 rows").arg(n.marker).arg(changed));
                return;
            }
            n.text = text;
            ++n.version;
            m_log.line(QStringLiteral("nupd %1 %2").arg(n.marker, text.description));
        }
    }

    // The notes list's Delete.
    void deleteNote() {
        if (m_notes.empty())
            return;
        const auto index = size_t(bounded(int(m_notes.size())));
        // Copied so that the marker and ID do not depend on the element erased below.
        const Note n = m_notes[index];
        qint64 changed = 0;
        if (attempt("note delete", [&] { changed = save(NoteQueries::deleteNote(n.id)); })) {
            if (changed != 1)
                m_log.line(QStringLiteral("err note delete %1 changed %2 rows").arg(n.marker).arg(changed));
            m_log.line(QStringLiteral("ndel %1").arg(n.marker));
            m_notes.erase(m_notes.begin() + ptrdiff_t(index));
        }
    }

    void addLead() {
        Lead l;
        l.marker = leadMarker(m_order.number, ++m_sequence);
        // The last text carries the version: s0 here, s1 after the first acknowledged update.
        l.texts = {l.marker, QStringLiteral("0349-%1").arg(m_sequence), l.marker + QStringLiteral("@example.org"),
                   QStringLiteral("wants 100% of the _stock_"), QStringLiteral("s0")};
        if (attempt("lead add", [&] { save(LeadQueries::insert(l.texts, DateText::nowStored()), &l.id); })) {
            m_log.line(QStringLiteral("ladd %1 %2 %3").arg(l.marker).arg(l.id).arg(l.texts[4]));
            m_leads.push_back(l);
        }
    }

    void updateLead() {
        if (m_leads.empty())
            return;
        Lead& l = m_leads[size_t(bounded(int(m_leads.size())))];
        LeadQueries::LeadTexts texts = l.texts;
        texts[4] = QStringLiteral("s%1").arg(l.version + 1);
        qint64 changed = 0;
        if (attempt("lead update", [&] { changed = save(LeadQueries::update(texts, DateText::nowStored(), l.id)); })) {
            if (changed != 1) {
                m_log.line(QStringLiteral("err lead update %1 changed %2 rows").arg(l.marker).arg(changed));
                return;
            }
            l.texts = texts;
            ++l.version;
            m_log.line(QStringLiteral("lupd %1 %2").arg(l.marker, texts[4]));
        }
    }

    // The quick leads list's Delete.
    void deleteLead() {
        if (m_leads.empty())
            return;
        const auto index = size_t(bounded(int(m_leads.size())));
        const Lead l = m_leads[index];
        qint64 changed = 0;
        if (attempt("lead delete", [&] { changed = save(LeadQueries::deleteLead(l.id)); })) {
            if (changed != 1)
                m_log.line(QStringLiteral("err lead delete %1 changed %2 rows").arg(l.marker).arg(changed));
            m_log.line(QStringLiteral("ldel %1").arg(l.marker));
            m_leads.erase(m_leads.begin() + ptrdiff_t(index));
        }
    }

    // The same customer as every other desktop's: first name, last name, phone 1 and e-mail 1 alike.
    void saveClash() {
        // Nothing here uses the sequence or enters m_customers, so this desktop neither updates
        // nor deletes the row afterwards. When the database refuses it as a duplicate, attempt()
        // logs "dup customer add", and its time counts among the ordinary adds.
        customers::BoxTexts texts;
        texts[0] = QLatin1String(kClashFirstName);
        texts[1] = QLatin1String(kClashLastName);
        texts[2] = QStringLiteral("+1 555 0000");
        texts[7] = QStringLiteral("clash@example.com");
        // Tells whose insert got through, since the other texts are the same on each desktop.
        texts[11] = QStringLiteral("desktop %1").arg(m_order.number);
        qint64 id = 0;
        if (attempt("customer add", [&] { save(customers::insertCustomer(texts, DateText::nowStored()), &id); }))
            m_log.line(QStringLiteral("clash %1 %2").arg(id).arg(texts[11]));
    }

    // --- the lists and the quick find ---------------------------------------------------------------------------

    void listWindow() {
        while (!m_deadline.hasExpired()) {
            // Of 100 draws, 20 read all customers, 15 those with notes, 25 filter by last name, 10
            // read notes, 10 leads, and 20 run the quick find.
            const int dice = bounded(100);
            if (dice < 20)
                readList("list all", customers::allCustomers(false));
            else if (dice < 35)
                readList("list with notes", customers::allCustomers(true));
            else if (dice < 60) {
                customers::BoxTexts texts;
                texts[1] = QLatin1String(kLastNames[bounded(5)]);
                readList("filter last name", customers::filteredCustomers(false, texts));
            } else if (dice < 70)
                readList("notes list", NoteQueries::allNotes({}));
            else if (dice < 80)
                readList("leads list", LeadQueries::select(false, {}));
            else
                quickFind();
            pause();
        }
    }

    // The list's fill: its statement with the sort of its first column, read in batches on a connection of its own.
    void readList(const char* operation, Statement statement) {
        statement.append(SortToggle().orderBy(1));
        attempt(operation, [&] {
            // Stays false, so each read runs to its end.
            const std::atomic<bool> cancel{false};
            RowCounter rows;
            // The post function drops what it is given: the rows are read and counted, but no
            // window's work is part of the time.
            readInBatches(
                m_settings, statement, cancel, [](const std::function<void()>&) {}, rows);
        });
    }

    // The quick find, as the find window runs it, for one of this desktop's customers that are never deleted.
    void quickFind() {
        // Filled under the lock and used after it, so the search does not hold up the editor
        // thread.
        Customer wanted;
        {
            std::lock_guard lock(m_customersMutex);
            // These pointers are valid only while the lock is held, as the editor may append or
            // erase once it is free.
            std::vector<const Customer*> kept;
            for (const Customer& c : m_customers)
                if (c.kept)
                    kept.push_back(&c);
            if (kept.empty())
                return;
            wanted = *kept[size_t(bounded(int(kept.size())))];
        }
        ConnectionSettings settings = m_settings;
        // Set on a copy, because the other threads read m_settings without a lock.
        settings.pageCacheMiB = QuickFind::kPageCacheMiB;
        QuickFind::Results results;
        if (!attempt("quick find", [&] {
                Connection connection(settings);
                connection.open();
                // The customer was listed only after its insert was acknowledged, is not deleted
                // by this desktop, and keeps its marker through updates. So the search is expected
                // to find it even if an update runs meanwhile.
                results = QuickFind::search(connection, wanted.marker);
                connection.close();
            }))
            return;
        // Compares IDs, so another record that happens to match the text does not count as the one
        // wanted.
        for (const FoundRecord& r : results[QuickFind::Customers])
            if (r.id == wanted.id)
                return;
        m_log.line(QStringLiteral("err quick find %1 (ID %2) not among the %3 customers found")
                       .arg(wanted.marker)
                       .arg(wanted.id)
                       .arg(results[QuickFind::Customers].size()));
    }

    // --- the import ---------------------------------------------------------------------------------------------

    void importWindow() {
        // Waits a quarter of the run, 15 s of 60, so that the import meets work already going on.
        // The wait is outside the timed part; the preview is inside it.
        QThread::msleep(ulong(m_order.seconds * 250));
        attempt("import", [&] {
            exchange::ImportPreview preview;
            QString error;
            // A failed preview is thrown as an exception so that attempt() logs it like any other
            // failure.
            if (!exchange::previewFile(m_order.importFile, {}, 5, preview, error))
                throw std::runtime_error(error.toStdString());
            const exchange::ImportOutcome outcome = exchange::Importer::run(
                m_settings, {m_order.importFile, {}, preview.mapping, exchange::DuplicateChoice::Skip});
            // The counts are added, updated, unchanged and problems, in that order, then 1 if
            // cancelled and 0 if not.
            m_log.line(QStringLiteral("import %1 %2 %3 %4 %5")
                           .arg(outcome.added)
                           .arg(outcome.updated)
                           .arg(outcome.unchanged)
                           .arg(outcome.problems)
                           .arg(outcome.cancelled ? 1 : 0));
        });
    }

    const DesktopOrder m_order;
    // Filled in the constructor and only read afterwards, which lets the threads share it
    // unlocked.
    ConnectionSettings m_settings;
    Log m_log;
    Times m_times;
    QDeadlineTimer m_deadline;
    std::mutex m_randomMutex;
    QRandomGenerator m_random;
    // One counter for customers, notes and leads alike, touched only by the editor thread.
    int m_sequence = 0;
    // The editor thread changes the customers; the list thread reads them for the quick find.
    std::mutex m_customersMutex;
    // The editor locks for each change but not for its own reads, since no other thread writes.
    std::vector<Customer> m_customers;
    // Notes and leads are used by the editor thread alone and need no lock.
    std::vector<Note> m_notes;
    std::vector<Lead> m_leads;
}; // namespace

} // namespace

// Blocks until the desktop's threads have finished; 1 means that the database could not be opened.
int runDesktop(const DesktopOrder& order) {
    Desktop desktop(order);
    return desktop.run();
}

} // namespace bv::bench::load
