// The quick find over real databases: what matches, checked against a plain scan of the same records, with the
// index and without it.
#include "data/Connection.h"
#include "find/FindIndex.h"
#include "find/QuickFind.h"
#include "support/FoldingPairs.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>

using namespace bv;
using namespace bv::test;

namespace {

// The rule of the quick find written plainly, for the scan the results are compared with: each word, without
// case and accents, occurs in one of the record's values; a word of a phone number's digits and marks also
// occurs when its digits occur in a phone number without its marks.
QString plain(const QString& text) {
    // Form D splits an accented letter into its base letter and combining marks, and dropping the
    // marks leaves the base: "Núñez" becomes "Nunez", then "nunez" after folding. A letter that
    // has no such decomposition stays as it is.
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (!c.isMark())
            out += c;
    return out.toCaseFolded();
}

// Works on its own copy, so the caller's text keeps its marks: "(0349) 551-2" gives "03495512".
QString withoutMarks(QString text) {
    static const QRegularExpression marks(QStringLiteral("[ \\-().+/]"));
    return text.remove(marks);
}

// Values are folded once into one list, and the phones are added again without marks, so a phone
// can match both as written and as bare digits. Words may match in different values, but each of
// them has to match somewhere in the record.
bool scanMatches(const QString& typed, const QStringList& values, const QStringList& phones) {
    QStringList all;
    for (const QString& v : values)
        all << plain(v);
    for (const QString& p : phones)
        all << withoutMarks(p);
    // The pattern demands at least one digit. Without that, a word such as "+" would be stripped
    // to an empty string, which every value contains, and the scan would match every record.
    static const QRegularExpression phoneWord(QStringLiteral("^[0-9 \\-().+/]*[0-9][0-9 \\-().+/]*$"));
    // Splitting at blanks comes first, so "0349 5512" is two words, and each is found separately
    // inside "03495512". Skipping empty parts turns "   " into no words at all.
    const QStringList words = typed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false; // nothing typed finds nothing
    for (const QString& word : words) {
        const QString w = plain(word);
        bool found = false;
        for (const QString& v : all)
            found = found || v.contains(w) || (phoneWord.match(word).hasMatch() && v.contains(withoutMarks(word)));
        if (!found)
            return false;
    }
    return true;
}

// The IDs let a test change or delete a particular record after the fixture is written.
struct Fixture {
    qint64 ana, anna, jorg, zoe, sean;
};

// Records are added in a fixed order because the expected lists are in ID order. Several are near
// misses: Anna Nunes lacks the z of "nunez", and her phone 0349 77 holds "0349" but not "5512".
Fixture addRecords(const TestEnvironment& env) {
    Fixture f{};
    f.ana = env.addCustomer("Ana", "Núñez", "(0349) 551-2", "ana@example.com", "Kraków");
    f.anna = env.addCustomer("Anna", "Nunes", "0349 77", {}, "Lisboa");
    f.jorg = env.addCustomer("Jörg", "Müller", "+49 30 1234", "jm@example.com", "Zürich");
    f.zoe = env.addCustomer("Zoë", "Ng", {}, {}, "Krakow");
    f.sean = env.addCustomer("Sean", "O'Brien");
    env.execute(Statement("update ContactInfo set Company = 'Acme \"Quotes\"' where ID = ?").bind(f.sean));
    env.addNote(f.ana, "Call back", "wants the brochure");
    // This text holds words and signs that a full-text query could take for operators; typed in
    // the find, they have to match as plain text.
    env.addNote(f.jorg, "Visit", "AND OR NOT near( *");
    env.addLead("Bo Lind", "022 13-45", {}, {}, "Hot");
    env.addLead("Núria Puig", {}, "nuria@example.com", "Kraków fair", "Cold");
    // The percent sign, underscore and backslash here serve the rows about LIKE wildcards and
    // escapes.
    env.addLead("Discount", {}, {}, "50% off, code a_b, c:\\temp", "Warm");
    return f;
}

// The first text of every record of a kind that the plain scan finds, in ID order.
QStringList scan(const TestEnvironment& env, QuickFind::Kind kind, const QString& typed) {
    // The scan has no limit, unlike the search, so the two can be compared only while fewer
    // records match than the search returns at most.
    QStringList found;
    if (kind == QuickFind::Customers) {
        for (const QString& row : env.rows(Statement(
                 "select FirstName, LastName, Phone1, Phone2, Phone3, Phone4, Company, SiteF, Email1f, Email2f, "
                 "Address1, Address2, City, State, ZipCodesF, Country, NoteF, Memof from ContactInfo order by ID"))) {
            // Column order matters here: FirstName comes first because it names the record in the
            // result, and mid(2, 4) takes Phone1 to Phone4. A value containing '|' would shift the
            // columns, so test records must not hold one.
            const QStringList v = row.split(QLatin1Char('|'));
            if (scanMatches(typed, v, v.mid(2, 4)))
                found << v.first();
        }
    } else if (kind == QuickFind::Notes) {
        // The left join lets a note be found by its customer's name and still keeps notes that
        // have no customer row.
        for (const QString& row : env.rows(
                 Statement("select n.LeadName2, n.LeadDescription, n.LeadNote, n.LeadSource, c.FirstName, c.LastName "
                           "from LeadInfo n left join ContactInfo c on c.ID = n.ContactID order by n.ID"))) {
            const QStringList v = row.split(QLatin1Char('|'));
            if (scanMatches(typed, v, {}))
                found << v.first();
        }
    } else {
        for (const QString& row :
             env.rows(Statement("select Name, Phone, Email, Lead, Status from QuickLead order by ID"))) {
            const QStringList v = row.split(QLatin1Char('|'));
            if (scanMatches(typed, v, {v.at(1)}))
                found << v.first();
        }
    }
    return found;
}

QStringList firstTexts(const std::vector<FoundRecord>& records) {
    QStringList list;
    for (const FoundRecord& r : records)
        list << r.texts.value(0);
    // The order of the records is kept, so comparing these lists checks the order of the results
    // as well as their content.
    return list;
}

void dropIndex(const TestEnvironment& env) {
    // Each row is already the tail of a statement, such as "trigger" or "table" followed by a
    // name, and only "drop" is put before it. The query reads sqlite_master, so this works on
    // SQLite alone.
    for (const QString& object : env.rows(
             Statement("select type || ' ' || name from sqlite_master where (type = 'trigger' and name like 'Find%') "
                       "or name in ('FindContacts', 'FindNotes', 'FindLeads', 'FindIndexReady', 'FindPending')")))
        env.execute(Statement(QStringLiteral("drop %1").arg(object)));
}

} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row. Every call creates its own TestEnvironment and writes its records again.
class TestQuickFind : public QObject {
    Q_OBJECT

private slots:
    void findsWhatThePlainScanFinds_data();
    void findsWhatThePlainScanFinds();
    void firstFiftyOfEachKindInIdOrder();
    void changesSinceTheIndexCaughtUpAreFound_data();
    void changesSinceTheIndexCaughtUpAreFound();
    void lettersWithoutDecomposition_data();
    void lettersWithoutDecomposition();
};

void TestQuickFind::findsWhatThePlainScanFinds_data() {
    // "noted": the records were written since the index last caught up; "caught up": the index holds them.
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("typed");
    // The three lists hold the first text of each expected record, in ID order. They are written
    // out by hand, so an error common to the search and the scan would still show.
    QTest::addColumn<QStringList>("customers");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("leads");

    struct Row {
        const char* name;
        const char* typed;
        QStringList customers, notes, leads;
    };
    // Some rows depend on how the words spread over a record. "müller near(" takes one word from
    // the joined customer and the other from the note text. "nunez lisboa" finds nothing, because
    // Ana has only the first word and Anna only the second. "5%f" would match "50% off" and "c_de"
    // would match "code" if the signs were read as wildcards.
    const Row rows[] = {
        {"two words without accents", "nunez krakow", {"Ana"}, {}, {}},
        {"capitals with accents", "NÚÑEZ", {"Ana"}, {"Call back"}, {}},
        {"note by its customer's name and its own text", "müller near(", {}, {"Visit"}, {}},
        {"phone digits run together", "03495512", {"Ana"}, {}, {}},
        {"phone digits in two words", "0349 5512", {"Ana"}, {}, {}},
        {"phone as written with other marks", "0349-551-2", {"Ana"}, {}, {}},
        {"lead phone digits", "0221345", {}, {}, {"Bo Lind"}},
        {"city with and without accent", "krakow", {"Ana", "Zoë"}, {}, {"Núria Puig"}},
        {"short word", "ng", {"Zoë"}, {}, {}},
        {"short and long word", "zo krakow", {"Zoë"}, {}, {}},
        {"anywhere inside a value", "rochu", {}, {"Call back"}, {}},
        {"every word must occur", "nunez lisboa", {}, {}, {}},
        {"double quotes typed", "\"quotes\"", {"Sean"}, {}, {}},
        {"apostrophe typed", "o'brien", {"Sean"}, {}, {}},
        {"query operators typed as words", "AND OR NOT", {}, {"Visit"}, {}},
        {"a star alone", "*", {}, {"Visit"}, {}},
        {"a caret alone", "^", {}, {}, {}},
        {"blanks only", "   ", {}, {}, {}},
        {"no transliteration", "mueller", {}, {}, {}},
        // What LIKE would read as a wildcard or an escape is a plain character typed.
        {"a percent sign typed", "50%", {}, {}, {"Discount"}},
        {"a percent sign matches only itself", "5%f", {}, {}, {}},
        {"an underscore typed", "a_b", {}, {}, {"Discount"}},
        {"an underscore matches only itself", "c_de", {}, {}, {}},
        {"a backslash typed", "c:\\temp", {}, {}, {"Discount"}},
        {"a backslash escapes nothing", "c\\o", {}, {}, {}},
    };
    // Every row runs in three index states, 75 runs from 25 rows. "none" means the search has to
    // manage without an index: on SQLite it is dropped, on a server it is never built.
    for (const char* index : {"noted", "caught up", "none"})
        for (const Row& r : rows)
            QTest::addRow("%s, %s", index, r.name)
                << QString::fromLatin1(index) << QString::fromUtf8(r.typed) << r.customers << r.notes << r.leads;
}

void TestQuickFind::findsWhatThePlainScanFinds() {
    QFETCH(QString, index);
    QFETCH(QString, typed);
    QFETCH(QStringList, customers);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, leads);

    TestEnvironment env;
    addRecords(env);
    Connection c = env.connection();
    Connection::Scope open(c);
    const bool indexed = index != QLatin1String("none");
    // The drop comes after the records are written, so the data is the same as in the other states
    // and only the index objects are gone.
    if (!indexed && !TestEnvironment::isServer())
        dropIndex(env);
    if (index == QLatin1String("caught up"))
        FindIndex::catchUp(c);
    // On a server both indexed states build the whole index here. The progress callback does
    // nothing and cancel stays false, so the build is not interrupted; the check after it stops
    // the test if the index still needs building.
    if (indexed && TestEnvironment::isServer()) {
        const std::atomic<bool> cancel{false};
        FindIndex::build(
            c, [](int) {}, cancel);
        QVERIFY(!FindIndex::needsBuilding(c));
    }
    const QuickFind::Results found = QuickFind::search(c, typed);

    QCOMPARE(firstTexts(found[QuickFind::Customers]), customers);
    QCOMPARE(firstTexts(found[QuickFind::Notes]), notes);
    QCOMPARE(firstTexts(found[QuickFind::Leads]), leads);
    // The same results are now held against the scan, which reads the tables directly.
    for (int kind = 0; kind < QuickFind::KindCount; ++kind)
        QCOMPARE(firstTexts(found[size_t(kind)]), scan(env, QuickFind::Kind(kind), typed));
}

void TestQuickFind::firstFiftyOfEachKindInIdOrder() {
    TestEnvironment env;
    Connection c = env.connection();
    Connection::Scope open(c);
    QStringList expected;
    qint64 third = 0;
    // With 60 matching customers the list has to be cut at kLimit. The first 25 come from the
    // index and the later ones from the noted changes, so the search must merge both sources in ID
    // order before cutting.
    for (int n = 1; n <= 60; ++n) {
        const qint64 id = env.addCustomer(QStringLiteral("Kasia%1").arg(n), QStringLiteral("Kowalska"));
        third = n == 3 ? id : third;
        if (n <= QuickFind::kLimit)
            expected << QStringLiteral("Kasia%1").arg(n);
        // The index holds the first 25; the others, and a change of the third, are noted as changed since.
        if (n == 25)
            FindIndex::catchUp(c);
    }
    // City is not among the typed words, so the third customer still matches. Being both indexed
    // and noted as changed, it must appear once and in third place.
    env.execute(Statement("update ContactInfo set City = 'Opole' where ID = ?").bind(third));
    QCOMPARE(firstTexts(QuickFind::search(c, QStringLiteral("kowalska kasia"))[QuickFind::Customers]), expected);
}

void TestQuickFind::changesSinceTheIndexCaughtUpAreFound_data() {
    // There is no column of expected results: the scan works them out after the changes. For
    // "krakow", for example, Ana remains and the deleted Zoë must be gone.
    QTest::addColumn<QString>("typed");
    QTest::newRow("old name of a renamed customer") << "nunez";
    QTest::newRow("new name of a renamed customer and its note") << "zielinska";
    QTest::newRow("city of a deleted customer") << "krakow";
    QTest::newRow("changed note text") << "catalogue";
    QTest::newRow("note text changed away") << "brochure";
    QTest::newRow("changed lead") << "closed";
    QTest::newRow("note moved to another customer") << "müller";
}

// The index holds text the records no longer have, and lacks text they have now, until it catches up: a
// search finds what the records hold either way, before the catching up and after it.
void TestQuickFind::changesSinceTheIndexCaughtUpAreFound() {
    QFETCH(QString, typed);
    TestEnvironment env;
    const Fixture f = addRecords(env);
    Connection c = env.connection();
    Connection::Scope open(c);
    // Catching up before the changes fills the index with the old text, so that each change below
    // makes it stale.
    FindIndex::catchUp(c);
    env.execute(Statement("update ContactInfo set LastName = 'Zielińska' where ID = ?").bind(f.ana));
    env.execute(Statement("delete from ContactInfo where ID = ?").bind(f.zoe));
    env.execute(Statement("update LeadInfo set LeadNote = 'Catalogue' where LeadName2 = 'Call back'"));
    // After this the note belongs to Jörg, so "müller" finds it through the join although the
    // note's own text has no such word.
    env.execute(Statement("update LeadInfo set ContactID = ? where LeadName2 = 'Call back'").bind(f.jorg));
    env.execute(Statement("update QuickLead set Status = 'Closed' where Name = 'Bo Lind'"));
    // The first pass searches with the stale index, and the catchUp at its end prepares the second
    // pass. The message names the moment and the kind, since one row covers six comparisons.
    for (const char* moment : {"before catching up", "after catching up"}) {
        const QuickFind::Results found = QuickFind::search(c, typed);
        for (int kind = 0; kind < QuickFind::KindCount; ++kind)
            QVERIFY2(firstTexts(found[size_t(kind)]) == scan(env, QuickFind::Kind(kind), typed),
                     qPrintable(QStringLiteral("%1, kind %2: %3 against %4")
                                    .arg(QLatin1String(moment))
                                    .arg(kind)
                                    .arg(firstTexts(found[size_t(kind)]).join(QLatin1Char(',')),
                                         scan(env, QuickFind::Kind(kind), typed).join(QLatin1Char(',')))));
        FindIndex::catchUp(c);
    }
}

void TestQuickFind::lettersWithoutDecomposition_data() {
    QTest::addColumn<bool>("caughtUp");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("found");
    // Each pair runs once noted and once caught up, as the two paths fold letters separately and
    // must agree. Pairs with found false check that the typed text does not match.
    for (const bool caughtUp : {false, true})
        for (const FoldingPair& p : kFoldingPairs)
            QTest::addRow("%s, %s", caughtUp ? "caught up" : "noted", p.name)
                << caughtUp << QString::fromUtf8(p.typed) << QString::fromUtf8(p.stored) << p.found;
}

// A customer, a note by the customer's name and a quick lead, each holding the stored value, are found by the
// typed text through the index (caught up) and through the check of the records changed since (noted).
void TestQuickFind::lettersWithoutDecomposition() {
    QFETCH(bool, caughtUp);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, found);

    TestEnvironment env;
    // Only the last name holds the stored value. The note's own text lacks it, so the note can be
    // found only through its customer.
    const qint64 customer = env.addCustomer(QStringLiteral("Pat"), stored, {}, {}, QStringLiteral("Oslo"));
    env.addNote(customer, QStringLiteral("Visit"));
    env.addLead(stored, {}, {}, QStringLiteral("Asked for prices"));
    // A record that should stay out of the results: if the search returned too much, "Kim" would
    // make the customer list differ.
    env.addCustomer(QStringLiteral("Kim"), QStringLiteral("Other"), {}, {}, QStringLiteral("Bergen"));
    Connection c = env.connection();
    Connection::Scope open(c);
    if (caughtUp) {
        FindIndex::catchUp(c);
        if (TestEnvironment::isServer()) {
            const std::atomic<bool> cancel{false};
            FindIndex::build(
                c, [](int) {}, cancel);
        }
        QVERIFY(!FindIndex::needsBuilding(c));
    }
    const QuickFind::Results results = QuickFind::search(c, typed);
    // Each kind gives exactly one record or none. The lead's name is the stored value itself, so
    // it comes back with its original letters, not folded.
    QCOMPARE(firstTexts(results[QuickFind::Customers]), found ? QStringList{"Pat"} : QStringList{});
    QCOMPARE(firstTexts(results[QuickFind::Notes]), found ? QStringList{"Visit"} : QStringList{});
    QCOMPARE(firstTexts(results[QuickFind::Leads]), found ? QStringList{stored} : QStringList{});
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestQuickFind)
#include "tst_quickfind.moc"
