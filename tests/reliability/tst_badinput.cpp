/*
 * Puts awkward texts, from quotes and SQL fragments to a megabyte of writing, through the
 * customer, note and lead windows. One test types a text into the editors, saves, and reads the
 * table rows back with plain SQL. The other stores a text in one record beside a plain one and
 * searches for it through each filter box in turn. Both take their rows from the same list of
 * texts and compare the database's schema before and after. Each row gets a new environment, and
 * the windows are closed before it is dropped.
 */
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/CustomerPicker.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <initializer_list>

using namespace bv;
using bv::test::click;
using bv::test::CustomerColumns;
using bv::test::TestEnvironment;
using bv::test::waitForFill;

// Whatever is typed into any box of any editor or filter is stored and read back exactly, never turns into
// SQL, never changes the database's tables.
class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editorsStoreExactly_data();
    void editorsStoreExactly();
    void filtersFindWithoutError_data();
    void filtersFindWithoutError();

private:
    QString schema() const;
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {

// Both data functions call this, so a text added here is tried in the editors and in the filters.
void addTexts() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "O'Neil";
    QTest::newRow("doubled quotes") << "O''Neil \"\" '''";
    QTest::newRow("statement") << "'; drop table ContactInfo; --";
    QTest::newRow("statement in brackets") << "]; drop table [LeadInfo]; --";
    QTest::newRow("wildcards") << "100% _sure_ %_%";
    QTest::newRow("brackets") << "[a-z] [!x] [^y]";
    QTest::newRow("backslashes") << "C:\\Data\\ \\' \\\\";
    QTest::newRow("emoji") << "🙂👍🏽 family 👨‍👩‍👧";
    QTest::newRow("right to left") << "שלום עולם مرحبا";
    // Each letter is followed by a separate combining mark, so a store that composed the pairs
    // into single characters would fail the comparison.
    QTest::newRow("combining accents") << QString::fromUtf8("e\u0301 n\u0303 a\u030A");
    // The literal is split because a hex escape takes in every hex digit after it: "\x01b" would
    // be one character 0x1b instead of 0x01 and the letter b. The same holds for \x7f before d.
    QTest::newRow("control characters") << QString::fromUtf8("a\x01"
                                                             "b\x1b[31mc\x7f"
                                                             "d");
    QTest::newRow("placeholder marks") << "? $1 :name @p";
    // A megabyte of writing: words, quotes and a line break now and then, as a pasted document would have.
    QString megabyte;
    // Grows until it holds at least 1,048,576 UTF-16 units. Each line carries the length reached
    // before it as its page number, starting with 0, so the lines differ.
    while (megabyte.size() < (1 << 20))
        megabyte +=
            QStringLiteral("O'Neil wrote 100% of the \"notes\" on page %1, line after line.\n").arg(megabyte.size());
    QTest::newRow("one megabyte") << megabyte;
}

// Opens the list window and turns it to its filter mode; nullptr when a fill did not end.
template <class List> List* openFiltering() {
    // The fill that opening starts must end first, so that the wait after the click sees the fill
    // of the filter mode.
    List* list = WindowRegistry::instance().show<List>();
    if (!waitForFill(list->grid()))
        return nullptr;
    QTest::mouseClick(list->template findChild<QRadioButton*>(QStringLiteral("Option2")), Qt::LeftButton);
    return waitForFill(list->grid()) ? list : nullptr;
}

// A name that is not found gives a nullptr in the list, which eachBoxFindsOnlyIt rejects before it
// uses any box.
QList<QLineEdit*> boxesNamed(const QWidget* window, std::initializer_list<const char*> names) {
    QList<QLineEdit*> boxes;
    for (const char* name : names)
        boxes.append(window->findChild<QLineEdit*>(QLatin1String(name)));
    return boxes;
}

// Fills each box in turn, the others empty, and searches: each must find the one record that holds the text.
void eachBoxFindsOnlyIt(const QList<QLineEdit*>& boxes, RecordGrid* grid, const std::function<void()>& search,
                        const QString& text) {
    // A failed QVERIFY returns from this function only, not from the test, so callers must look at
    // currentTestFailed() after each call.
    QVERIFY(!boxes.contains(nullptr));
    for (QLineEdit* box : boxes) {
        // Empties the box itself as well, so a text left from the round before cannot narrow this
        // search.
        for (QLineEdit* other : boxes)
            other->clear();
        box->setText(text);
        search();
        QVERIFY(waitForFill(grid));
        // No rows means the text was not matched literally; two means that it also matched the
        // plain record, as an unescaped % would.
        QVERIFY2(grid->rowCount() == 1, qPrintable(box->objectName()));
        QVERIFY2(grid->text(0, 1) == text, qPrintable(box->objectName()));
    }
}

} // namespace

void TestBadInput::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestBadInput::cleanup() {
    // The windows work on the environment's database, so they go before it does.
    WindowRegistry::instance().closeAll();
    m_env.reset();
}

QString TestBadInput::schema() const {
    // Both queries have a fixed order, so two calls give the same string unless a table or column
    // changed. The server has no stored CREATE text to compare, so its tables and columns are
    // listed instead.
    return TestEnvironment::isServer()
               ? m_env
                     ->rows(Statement("select table_name, column_name from information_schema.columns where "
                                      "table_schema = 'public' order by 1, ordinal_position"))
                     .join(QLatin1Char(','))
               : m_env->rows(Statement("select sql from sqlite_master order by name")).join(QLatin1Char(','));
}

void TestBadInput::editorsStoreExactly_data() {
    addTexts();
}

void TestBadInput::editorsStoreExactly() {
    QFETCH(QString, text);
    const QString before = schema();
    auto& windows = WindowRegistry::instance();

    // Every box of the customer editor.
    CustomerEditor* customer = windows.show<CustomerEditor>();
    // Only boxes with this name prefix are filled; the query below expects 18 columns to hold the
    // text.
    for (QLineEdit* box : customer->findChildren<QLineEdit*>())
        if (box->objectName().startsWith(QLatin1String("Text1_")))
            box->setText(text);
    click(customer, "Command1");
    QCOMPARE(Prompt::shown(), QStringList{QStringLiteral("Complete")});
    const QStringList customerRow =
        m_env->rows(Statement("select FirstName, LastName, Phone1, Phone2, Phone3, Phone4, Company, SiteF, Email1f, "
                              "Email2f, Address1, Address2, City, State, ZipCodesF, Country, NoteF, Memof "
                              "from ContactInfo"));
    // A row comes back as its columns joined by "|", so the expected value is the text 18 times
    // with 17 bars between. The one-element list also proves that just one record was saved.
    QCOMPARE(customerRow, QStringList{QStringList(18, text).join(QLatin1Char('|'))});

    // Every box of the note editor.
    Prompt::clearShown();
    NoteEditor* note = windows.show<NoteEditor>();
    // The picker loads its customers in the background, and the note is filled in only once that
    // is over.
    QVERIFY(QTest::qWaitFor([&] { return !note->picker()->isLoading(); }, 20000));
    note->findChild<QLineEdit*>("Text2_0")->setText(text);
    note->findChild<QPlainTextEdit*>("Text2_1")->setPlainText(text);
    note->findChild<QLineEdit*>("Text2_2")->setText(text);
    click(note, "Command1");
    QCOMPARE(Prompt::shown(), QStringList{QStringLiteral("Complete")});
    QCOMPARE(m_env->rows(Statement("select LeadName2, LeadDescription, LeadNote from LeadInfo")),
             QStringList{QStringList(3, text).join(QLatin1Char('|'))});

    // Every box of the quick lead editor.
    Prompt::clearShown();
    LeadEditor* lead = windows.show<LeadEditor>();
    for (int i = 0; i < 5; ++i) {
        QWidget* box = lead->findChild<QWidget*>(QStringLiteral("Text1_%1").arg(i));
        // The five boxes are a mix of single-line and multi-line widgets, which share no common
        // call for setting text.
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(text);
        else
            qobject_cast<QPlainTextEdit*>(box)->setPlainText(text);
    }
    click(lead, "Command1");
    // Unlike the other two editors, this one says nothing after a save, so any prompt here is an
    // error.
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n')));
    QCOMPARE(m_env->rows(Statement("select Name, Phone, Email, Lead, Status from QuickLead")),
             QStringList{QStringList(5, text).join(QLatin1Char('|'))});

    QCOMPARE(schema(), before);
}

void TestBadInput::filtersFindWithoutError_data() {
    addTexts();
}

void TestBadInput::filtersFindWithoutError() {
    QFETCH(QString, text);
    // One record holds the text in every column a filter box searches; another holds none of it.
    CustomerColumns every;
    // These are the columns behind the 18 filter boxes; a column left out here would make its box
    // find nothing.
    for (const char* column :
         {"FirstName", "LastName", "Phone1", "Phone2", "Phone3", "Phone4", "Company", "SiteF", "Email1f", "Email2f",
          "Address1", "Address2", "City", "State", "ZipCodesF", "Country", "NoteF", "MemoF"})
        every[QLatin1String(column)] = text;
    m_env->addCustomer(every);
    m_env->addCustomer(QStringLiteral("Plain"), QStringLiteral("Person"));
    m_env->addNote(0, text, text, text, text);
    m_env->addNote(0, QStringLiteral("plain"));
    m_env->addLead(text, text, text, text, text);
    m_env->addLead(QStringLiteral("plain"));
    // Taken after the records are added, so only the searches lie between the two schemas.
    const QString before = schema();

    // Each filter box on its own finds the one record, and only it.
    auto* customers = openFiltering<CustomerList>();
    QVERIFY(customers);
    const QList<QLineEdit*> customerBoxes = customers->findChild<QWidget*>("Frameqqqq")->findChildren<QLineEdit*>();
    // Guards the sweep: if the frame lost a box or gained one, the loop would otherwise test the
    // wrong set without a word.
    QCOMPARE(customerBoxes.size(), 18);
    eachBoxFindsOnlyIt(
        customerBoxes, customers->grid(), [&] { customers->showFiltered(1); }, text);
    // Stops here, because the next window's checks would only bury the first failure.
    if (QTest::currentTestFailed())
        return;

    auto* notes = openFiltering<NoteList>();
    QVERIFY(notes);
    eachBoxFindsOnlyIt(
        boxesNamed(notes, {"Text2", "Text3", "Text4", "Text5"}), notes->grid(), [&] { notes->showFiltered(1); }, text);
    if (QTest::currentTestFailed())
        return;

    auto* leads = openFiltering<LeadList>();
    QVERIFY(leads);
    // The order of the boxes does not matter, since the lead holds the same text in all five of
    // its fields.
    eachBoxFindsOnlyIt(
        boxesNamed(leads, {"Text2", "Text4", "Text3", "Text5", "Text7"}), leads->grid(), [&] { leads->showCurrent(1); },
        text);
    if (QTest::currentTestFailed())
        return;

    // A prompt could quote the megabyte text, so the failure message is cut to 500 characters.
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n').left(500)));
    QCOMPARE(schema(), before);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
