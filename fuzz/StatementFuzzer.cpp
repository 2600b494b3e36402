/*
 * Splits one input into box texts and runs them through the customer, note and lead statements on
 * an SQLite database in a temporary folder. Filters only have to run to their last row, while
 * inserts must read back the same texts. The database is made once and shared by later inputs, so
 * each insert first empties its table. The schema taken at the start is compared at the end, which
 * shows whether a typed text changed the tables.
 */
#include "StatementFuzzer.h"

#include "customers/CustomerQueries.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "leads/LeadQueries.h"
#include "notes/NoteQueries.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace bv;

namespace {

[[noreturn]] void violation(const char* what, const QString& detail) {
    fprintf(stderr, "statement fuzzing: %s: %s\n", what, qPrintable(detail.left(300)));
    abort();
}

// The folder is declared before the connection and so is destroyed after it: the database is
// closed before its files are removed.
struct Fixture {
    QTemporaryDir folder;
    Connection connection;
    QString schema;

    Fixture() {
        ConnectionSettings settings;
        settings.target = folder.path();
        settings.password = QStringLiteral("fuzzing");
        settings.createIfMissing = true;
        connection.setUp(settings);
        connection.open();
        schema = currentSchema();
    }
    // Sorting by name makes the joined text depend on the schema alone and not on the order in
    // which SQLite lists it.
    QString currentSchema() {
        QStringList parts;
        for (Result r = connection.query(Statement("select sql from sqlite_master order by name")); !r.eof();
             r.moveNext())
            parts.append(r.value(0));
        return parts.join(QLatin1Char('\n'));
    }
    // A database error counts as a violation, since no text may make a statement fail. Other
    // exceptions pass through and end the process as well.
    template <class F> void run(const char* what, F&& f) {
        try {
            f();
        } catch (const DatabaseError& e) {
            violation(what, e.description());
        }
    }
};

} // namespace

int fuzzStatements(const uint8_t* data, size_t size) {
    static Fixture f;
    // The input is the boxes' texts, separated by the unit separator; invalid UTF-8 reads as replacement
    // characters, as a box would hold it.
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parts = input.split(QChar(0x1F));
    // Indexes wrap around: with the two parts "a" and "b", text(2) is "a" again. An empty input
    // still splits into one empty part, so every box gets a text.
    auto text = [&](int i) { return parts.value(i % std::max<qsizetype>(1, parts.size())); };
    const bool showNotes = size > 0 && (data[0] & 1);

    // Filters: whatever is typed, the statement runs.
    customers::BoxTexts boxes;
    for (int i = 0; i < customers::kBoxIndexCount; ++i)
        boxes[size_t(i)] = text(i);
    // The filters run before the deletes below, so they search whatever rows the previous input's
    // inserts left.
    f.run("customer filter", [&] {
        for (Result r = f.connection.query(customers::filteredCustomers(showNotes, boxes).append(" order by 1"));
             !r.eof(); r.moveNext()) {
        }
    });
    NoteQueries::NoteFilter noteFilter{text(0), text(1), text(2), text(3)};
    f.run("note filter", [&] {
        for (Result r = f.connection.query(NoteQueries::filteredNotes(noteFilter, QStringLiteral(" order by 1")));
             !r.eof(); r.moveNext()) {
        }
    });
    LeadQueries::LeadTexts lead{text(0), text(1), text(2), text(3), text(4)};
    f.run("lead filter", [&] {
        for (Result r = f.connection.query(LeadQueries::select(true, lead).append(" order by 1")); !r.eof();
             r.moveNext()) {
        }
    });

    // Editors: what is saved comes back exactly.
    f.run("customer insert", [&] {
        f.connection.execute(Statement("delete from ContactInfo"));
        f.connection.execute(customers::insertCustomer(boxes, DateText::nowStored()));
        // The id has to be taken before anything else is inserted on this connection.
        const qint64 id = f.connection.lastInsertId();
        Result r = f.connection.query(customers::customerById(id));
        for (const customers::EditorBox& box : customers::kEditorBoxes)
            if (r.value(QString::fromLatin1(box.column)) != boxes[size_t(box.index)])
                violation("customer read back", QLatin1String(box.column));
    });
    f.run("note insert", [&] {
        // Emptying the table first lets the select below do without a condition: the row it reads
        // can only come from this insert.
        f.connection.execute(Statement("delete from LeadInfo"));
        f.connection.execute(NoteQueries::insertNote(NoteQueries::NoteText{text(0), text(1), text(2), text(3)},
                                                     DateText::nowStored(), 7));
        Result r =
            f.connection.query(Statement("select LeadName2, LeadDescription, LeadNote, LeadSource from LeadInfo"));
        for (int i = 0; i < 4; ++i)
            if (r.value(i) != text(i))
                violation("note read back", QString::number(i));
    });
    f.run("lead insert", [&] {
        f.connection.execute(Statement("delete from QuickLead"));
        f.connection.execute(LeadQueries::insert(lead, DateText::nowStored()));
        Result r = f.connection.query(Statement("select Name, Phone, Email, Lead, Status from QuickLead"));
        // The select names its columns in the order of the lead's texts, so one index serves both;
        // reordering either breaks the comparison.
        for (int i = 0; i < 5; ++i)
            if (r.value(i) != lead[size_t(i)])
                violation("lead read back", QString::number(i));
    });
    // Checked last, so that it covers the filters and the inserts alike.
    if (f.currentSchema() != f.schema)
        violation("the tables changed", f.currentSchema());
    return 0;
}
