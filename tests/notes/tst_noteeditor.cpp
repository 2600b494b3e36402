/*
 * Drives the note editor through simulated clicks and key presses and compares the rows it leaves
 * in a test database. Tests mostly follow one path: store customers, open the editor and wait for
 * its picker to fill, type into the boxes, click the save button, then compare the messages kept
 * by Prompt, the stored rows and what remains on the window. The number in an entry of the picker
 * links a note to a customer, so several tests probe when that number is used and when it is not.
 * Two tests near the end work on PickerEntries alone, without a window or database. Customers have
 * to be stored before the editor opens, because opening it starts the load.
 */
#include "app/MainMenu.h"
#include "data/Schema.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "notes/CustomerPicker.h"
#include "notes/CustomerPickerModel.h"
#include "notes/NoteEditor.h"
#include "notes/NoteQueries.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/FoldingPairs.h"
#include "support/OuterSize.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using namespace bv::test;

namespace {

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// Builds the full text of a customer's entry: display text, 250 blanks, then the customer's
// number. For example, entry("-None-", 0) is 6 + 250 + 1 = 257 characters long. Entries put in
// with insertSourceEntry() have no such tail and are compared as plain text.
QString entry(const QString& display, qint64 id) {
    return display + blanks(250) + QString::number(id);
}

// Copies the texts out, so a list taken before an action can be compared with one taken after it.
QStringList pickerTexts(const CustomerPicker* picker) {
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

} // namespace

// Qt Test calls the private slots as tests in the order of their declaration. A slot whose name
// ends in _data is not a test: it fills the rows for the slot of the same name, which then runs
// once for each row, with init() and cleanup() around each run. The helpers below are declared
// outside the slots section, as they would otherwise be run as tests.
class TestNoteEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAsDesigned();
    void pickerListsCustomers();
    void pickerLoadsManyCustomersInBatches();
    void sourceEntryKeepsChoice();
    void addNote_data();
    void addNote();
    void newNoteWithoutChoiceBelongsToNoCustomer();
    void nameRequired_data();
    void nameRequired();
    void textsStoredExactly();
    void updateWithoutNoteLoaded();
    void updateKeepsCustomer();
    void updateOfDeletedNoteKeepsTexts();
    void sourceEntryOnSave_data();
    void sourceEntryOnSave();
    void clearTouchesOnlyTheBoxes();
    void autoSaveEntries();
    void failedSaveKeepsTexts();
    void failedPickerLoadIsShown();
    void typingFindsCustomers();
    void typingSpellsOutLetters_data();
    void typingSpellsOutLetters();
    void searchOfEntriesWhoseFormsDifferInLength();
    void searchAtFullSize();
    void resizeRule_data();
    void resizeRule();

private:
    NoteEditor* openEditor();
    QWidget* box(int index) const;
    void click(const char* name);
    QStringList notes() const;

    // Owned here and replaced for each run, so rows written by one test are not seen by the next.
    std::unique_ptr<TestEnvironment> m_env;
    // Set by openEditor(), or directly by the test that must not wait for the load. This class
    // never deletes it. box() and click() dereference it without a check, so an editor has to be
    // opened first.
    NoteEditor* m_editor = nullptr;
};

// Each run, including each data row, gets its own environment. The pointer is cleared so that it
// does not keep the address of an editor from an earlier run.
void TestNoteEditor::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_editor = nullptr;
}

// Qt Test calls this after a failed test too, so a failure does not carry its data over into the
// next test.
void TestNoteEditor::cleanup() {
    m_env.reset();
}

// Shows the editor and lets events run until the picker has loaded, for 30 seconds at most. A
// timeout only prints a warning; the test goes on and its own comparisons show what is absent. A
// failed load also has to end isLoading(), which failedPickerLoadIsShown() relies on.
NoteEditor* TestNoteEditor::openEditor() {
    m_editor = WindowRegistry::instance().show<NoteEditor>();
    if (!QTest::qWaitFor([this] { return !m_editor->picker()->isLoading(); }, 30000))
        qWarning("the picker did not finish loading");
    return m_editor;
}

// Returns a plain QWidget because the boxes differ in kind: 0 and 2 are line edits, 1 is a
// multi-line text edit. The result is null when no child has that name.
QWidget* TestNoteEditor::box(int index) const {
    return m_editor->findChild<QWidget*>(QStringLiteral("Text2_%1").arg(index));
}

// Looks for QAbstractButton so that push buttons, radio buttons and check boxes can all be clicked
// through it. When the name is not found, QVERIFY2 records the failure and returns from this
// helper only; the calling test carries on with its next line.
void TestNoteEditor::click(const char* name) {
    auto* button = m_editor->findChild<QAbstractButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Gives one text per note with the columns joined by "|": name, description, misc text, source,
// customer number. A note with only a name and no customer reads "Second||||0". Ordering by ID
// puts notes in the order they were added, which the expected lists depend on.
QStringList TestNoteEditor::notes() const {
    return m_env->rows(Statement("select LeadName2, LeadDescription, LeadNote, LeadSource, ContactID from LeadInfo "
                                 "order by ID"));
}

// The display text is first name, last name and company joined by ", ", and the separators stay
// when a part is empty: a customer with only a last name shows as ", Nameless, ". The explicit
// numbers go past 16 bits (70000) and past 32 bits (5000000000), so a narrower integer anywhere on
// the way would change the entry. The count of 5 is "-None-" plus four customers.
void TestNoteEditor::pickerListsCustomers() {
    const qint64 mary = m_env->addCustomer("Mary", "O'Neil");
    const qint64 emile = m_env->addCustomer("Émile", "Zoé");
    m_env->execute(Statement("update ContactInfo set Company = ? where ID = ?").bind("Café \"Le Coin\"").bind(emile));
    m_env->addCustomer({{"FirstName", "Big"}, {"LastName", "Id"}}, 70000);
    m_env->addCustomer({{"LastName", "Nameless"}}, 5000000000LL);

    openEditor();
    CustomerPicker* picker = m_editor->picker();
    QCOMPARE(picker->objectName(), QStringLiteral("ComboQQQQ"));
    QVERIFY(!picker->isEditable());
    QCOMPARE(picker->count(), 5);
    QCOMPARE(picker->itemText(0), entry("-None-", 0));
    QCOMPARE(picker->itemText(1), entry("Mary, O'Neil, ", mary));
    QCOMPARE(picker->itemText(2), entry("Émile, Zoé, Café \"Le Coin\"", emile));
    QCOMPARE(picker->itemText(3), entry("Big, Id, ", 70000));
    QCOMPARE(picker->itemText(4), entry(", Nameless, ", 5000000000LL));
    // Nothing is chosen after the load.
    QCOMPARE(picker->currentIndex(), -1);
    QCOMPARE(picker->currentText(), QString());
    picker->setCurrentIndex(2);
    QCOMPARE(picker->currentText(), entry("Émile, Zoé, Café \"Le Coin\"", emile));
}

// Checks order, count and memory with a load long enough to be interrupted. The memory bound at
// the end is 20002 * 100 * 2 = 4,000,400 bytes. Kept in full, even the shortest customer entry has
// 24 + 250 + 1 = 275 characters, so 20,000 of them would need at least 11,000,000 bytes and break
// the bound.
void TestNoteEditor::pickerLoadsManyCustomersInBatches() {
    {
        Connection c = m_env->connection();
        Connection::Scope open(c);
        Connection::Transaction t(c);
        for (int i = 1; i <= 20000; ++i)
            c.execute(Statement("insert into ContactInfo (FirstName, LastName, Company) values (?, ?, ?)")
                          .bind(QStringLiteral("First%1").arg(i))
                          .bind(QStringLiteral("Last%1").arg(i))
                          .bind(QStringLiteral("Company %1").arg(i)));
        // Committed inside the inner block, so the rows are stored and the connection's scope has
        // ended before the editor starts to read.
        t.commit();
    }
    // openEditor() is not used here: it would wait for the load to finish, and the source entry
    // below has to arrive while customers are still being added.
    m_editor = WindowRegistry::instance().show<NoteEditor>();
    CustomerPicker* picker = m_editor->picker();
    // The list hands over a note while the customers are still coming: its entry keeps the second place.
    m_editor->insertSourceEntry(QStringLiteral("Handed source"));
    QVERIFY(QTest::qWaitFor([picker] { return !picker->isLoading(); }, 60000));
    // 20,000 customers plus "-None-" and the handed entry. With those two in front, customer n
    // stands at index n + 1, so the last one is at 20001.
    QCOMPARE(picker->count(), 20002);
    QCOMPARE(picker->itemText(0), entry("-None-", 0));
    QCOMPARE(picker->itemText(1), QStringLiteral("Handed source"));
    QCOMPARE(picker->itemText(2), entry("First1, Last1, Company 1", 1));
    QCOMPARE(picker->itemText(20001), entry("First20000, Last20000, Company 20000", 20000));
    QCOMPARE(picker->currentIndex(), -1);
    // The entries are kept as their display texts, not as 20,000 texts of 260 characters and more.
    QVERIFY(picker->entries()->entries().bytesReserved() < size_t(20002) * 100 * sizeof(QChar));
}

// A source entry goes in at index 1, directly below "-None-", and pushes the rest down. Ann is
// chosen at 1, moves to 2 with the first insertion and to 3 with the second, and the choice has to
// move with her. The later entry ends up above the earlier one.
void TestNoteEditor::sourceEntryKeepsChoice() {
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    openEditor();
    CustomerPicker* picker = m_editor->picker();
    picker->setCurrentIndex(1);
    m_editor->insertSourceEntry("First source");
    QCOMPARE(picker->currentIndex(), 2);
    QCOMPARE(picker->currentText(), entry("Ann, Lee, ", ann));
    m_editor->insertSourceEntry("Second source");
    QCOMPARE(picker->itemText(1), QStringLiteral("Second source"));
    QCOMPARE(picker->itemText(2), QStringLiteral("First source"));
    QCOMPARE(picker->currentText(), entry("Ann, Lee, ", ann));
    QCOMPARE(picker->count(), 4);
}

// The source column holds what LeadSource should contain after the save: the display part of the
// chosen entry, without the padding, the number or a trailing blank. "Big, Id, " followed by its
// padding therefore becomes "Big, Id,", while "-None-" is stored as it stands.
void TestNoteEditor::addNote_data() {
    QTest::addColumn<QString>("choose"); // "" for no choice, "-None-", or a customer's first name
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("contact"); // "" for 0, or the first name of the expected customer

    QTest::newRow("nothing chosen") << ""
                                    << ""
                                    << "";
    QTest::newRow("-None-") << "-None-"
                            << "-None-"
                            << "";
    QTest::newRow("customer with quote and accents") << "Zoë"
                                                     << "Zoë, O'Brien-Müller, Café 'Chez Zoë'"
                                                     << "Zoë";
    QTest::newRow("customer above 32767") << "Big"
                                          << "Big, Id,"
                                          << "Big";
    // "Long, " has 6 characters, so 194 letters bring the expected source to exactly 200, although
    // the stored last name has 300. The customer's number must still be found behind the longer
    // entry.
    QTest::newRow("display text over 200 characters") << "Long"
                                                      << "Long, " + QString(194, QLatin1Char('L')) << "Long";
}

// Saves one note in the editor's initial add mode and checks the three results of a save: the
// stored row, the customer number kept in the session, and the emptied boxes.
void TestNoteEditor::addNote() {
    QFETCH(QString, choose);
    QFETCH(QString, source);
    QFETCH(QString, contact);

    const qint64 zoe = m_env->addCustomer("Zoë", "O'Brien-Müller");
    m_env->execute(Statement("update ContactInfo set Company = ? where ID = ?").bind("Café 'Chez Zoë'").bind(zoe));
    m_env->addCustomer({{"FirstName", "Big"}, {"LastName", "Id"}}, 40000);
    m_env->addCustomer({{"FirstName", "Long"}, {"LastName", QString(300, QLatin1Char('L'))}}, 40001);
    const QHash<QString, qint64> ids{{"Zoë", zoe}, {"Big", 40000}, {"Long", 40001}};

    openEditor();
    CustomerPicker* picker = m_editor->picker();
    if (!choose.isEmpty()) {
        // The row is looked up by the start of its text, since its position depends on the
        // customers added above. Their first names differ, so one entry matches. The check for -1
        // keeps a wrong name in the data from passing as "nothing chosen".
        int row = -1;
        for (int i = 0; i < picker->count(); ++i)
            if (picker->itemText(i).startsWith(choose))
                row = i;
        QVERIFY(row >= 0);
        picker->setCurrentIndex(row);
    }
    QTest::keyClicks(box(0), "Call back");
    QTest::keyClicks(box(1), "Wants a quote");
    QTest::keyClicks(box(2), "misc");
    click("Command1");

    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    // An empty contact stands for 0, the number stored for a note that belongs to no customer.
    const qint64 contactId = contact.isEmpty() ? 0 : ids.value(contact);
    QCOMPARE(notes(), QStringList{"Call back|Wants a quote|misc|" + source + "|" + QString::number(contactId)});
    QVERIFY(!m_env->scalar(Statement("select Modified from LeadInfo")).isEmpty());
    QCOMPARE(Session::instance().noteContactID, contactId);
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        QCOMPARE(m_editor->noteText(i), QString());
}

// The first save leaves Ann's number in Session::noteContactID, which outlives the editor. The
// second note is saved while that number is still there, so it would go to Ann if the save took
// the session's value instead of the picker's state.
void TestNoteEditor::newNoteWithoutChoiceBelongsToNoCustomer() {
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    openEditor();
    m_editor->picker()->setCurrentIndex(1);
    QTest::keyClicks(box(0), "First");
    click("Command1");
    QCOMPARE(Session::instance().noteContactID, ann);

    // A later note saved in a newly opened editor, with no customer chosen, belongs to nobody.
    m_editor->close();
    // Deletions requested with deleteLater() wait in the event queue. Sending them now lets a
    // closed editor that is waiting for deletion go away before openEditor() asks the registry for
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openEditor();
    QCOMPARE(m_editor->picker()->currentIndex(), -1);
    QTest::keyClicks(box(0), "Second");
    click("Command1");
    QCOMPARE(notes(), (QStringList{"First|||Ann, Lee,|" + QString::number(ann), "Second||||0"}));
    QCOMPARE(Prompt::shown(), (QStringList{"Complete", "Complete"}));
    // Empty texts are stored as empty text, never as null.
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo where LeadDescription is null or LeadNote is "
                                     "null or LeadSource is null")),
             QStringLiteral("0"));
}

// Only an empty name is refused. A description is optional, and a name made of blanks counts as a
// name and is stored with its blanks.
void TestNoteEditor::nameRequired_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("saved");

    QTest::newRow("empty name with description") << ""
                                                 << "a description" << false;
    QTest::newRow("name without description") << "Name"
                                              << "" << true;
    QTest::newRow("name of blanks") << "   "
                                    << "" << true;
}

// A refused save must write no row and leave the typed description in its box, so that only the
// name has to be added.
void TestNoteEditor::nameRequired() {
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(bool, saved);
    openEditor();
    QTest::keyClicks(box(0), name);
    QTest::keyClicks(box(1), description);
    click("Command1");
    if (saved) {
        QCOMPARE(Prompt::shown(), QStringList{"Complete"});
        QCOMPARE(notes(), QStringList{name + "|" + description + "|||0"});
    } else {
        QCOMPARE(Prompt::shown(), QStringList{"You should enter a Note Name and a Note"});
        QCOMPARE(notes(), QStringList{});
        QCOMPARE(m_editor->noteText(1), description);
    }
}

// Follows difficult text from the boxes to the database and back, character by character.
// QTextDocument::toPlainText() turns a no-break space into an ordinary blank, so a description
// read that way would fail the comparison.
void TestNoteEditor::textsStoredExactly() {
    openEditor();
    // Tens of kilobytes over many lines, with quotes, accents, tabs, no-break spaces and a percent sign.
    QString description;
    // Adding 0 to 6 letters "x" by line number varies the line lengths, so that a cut or shift at
    // a fixed length would show up.
    for (int line = 0; line < 800; ++line)
        description += QStringLiteral("Line %1: O'Neil said \"ça va\"\tà 100 %\u00a0— naïve façade; ").arg(line) +
                       QString(line % 7, QLatin1Char('x')) + QLatin1Char('\n');
    QVERIFY(description.size() > 40000);
    auto* descriptionBox = qobject_cast<QPlainTextEdit*>(box(1));
    descriptionBox->setPlainText(description); // pasted
    descriptionBox->moveCursor(QTextCursor::End);
    QTest::keyClicks(descriptionBox, "Typed end");
    QTest::keyClick(descriptionBox, Qt::Key_Return);
    QTest::keyClicks(descriptionBox, "last line");
    description += QStringLiteral("Typed end\nlast line");

    QTest::keyClicks(box(0), "Mary O'Neil's \"first\" note");
    // Quotes and SQL in the text must be stored as data. The reads of LeadInfo below would also
    // fail if the statement in it had been run.
    typeText(box(2), "Zoë; DROP TABLE LeadInfo; --'");
    click("Command1");
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    QCOMPARE(m_env->scalar(Statement("select LeadName2 from LeadInfo")), "Mary O'Neil's \"first\" note");
    QCOMPARE(m_env->scalar(Statement("select LeadDescription from LeadInfo")), description);
    QCOMPARE(m_env->scalar(Statement("select LeadNote from LeadInfo")), "Zoë; DROP TABLE LeadInfo; --'");
}

// Option2 switches the editor to updating, and a freshly opened editor has no tag and so no note
// to write to. The save must neither add a row instead nor clear what was typed.
void TestNoteEditor::updateWithoutNoteLoaded() {
    openEditor();
    click("Option2");
    QTest::keyClicks(box(0), "Name");
    QTest::keyClicks(box(1), "Description");
    click("Command1");
    QCOMPARE(Prompt::shown(), QStringList{"A record must be selected to modified"});
    QCOMPARE(notes(), QStringList{});
    QCOMPARE(m_editor->noteText(0), QStringLiteral("Name"));
    QCOMPARE(m_editor->noteText(1), QStringLiteral("Description"));
}

// An update writes the texts and the source of the chosen entry but leaves ContactID alone. With
// Ann's note and Bob chosen, the source becomes "Bob, Ray," while the customer number stays Ann's;
// only the session takes Bob's number. The second note is there to show that the update reaches no
// other row.
void TestNoteEditor::updateKeepsCustomer() {
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    const qint64 bob = m_env->addCustomer("Bob", "Ray");
    const qint64 first = m_env->addNote(ann, "First", "old", "m", "Ann, Lee,");
    const qint64 second = m_env->addNote(ann, "Second", "keep", "m2", "Ann, Lee,");
    openEditor();
    // What the list's Edit hands over, with a description stored with carriage returns elsewhere.
    const QString stored = QStringLiteral("line one\r\nline two\r\n");
    // The tag carries the ID of the note to update, as text. The description has "\r\n" line ends,
    // which a QPlainTextEdit does not keep, so the expected row is only reached if an untouched
    // description is not rewritten from the box.
    m_editor->setTag(QString::number(first));
    m_editor->setNoteText(0, "First");
    m_editor->setNoteText(1, stored);
    m_editor->setNoteText(2, "m");
    click("Option2");
    m_editor->picker()->setCurrentIndex(2); // Bob
    // A handed text shows from its start; the user goes to its end to add to it.
    QTest::keyClick(box(2), Qt::Key_End);
    QTest::keyClicks(box(2), " changed");
    click("Command1");

    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    // The description was not touched and keeps its line ends; the customer stays Ann's.
    QCOMPARE(m_env->rows(Statement("select LeadName2, LeadDescription, LeadNote, LeadSource, ContactID from LeadInfo "
                                   "where ID = ?")
                             .bind(first)),
             QStringList{"First|" + stored + "|m changed|Bob, Ray,|" + QString::number(ann)});
    QCOMPARE(
        m_env->rows(Statement("select LeadName2, LeadDescription, ContactID from LeadInfo where ID = ?").bind(second)),
        QStringList{"Second|keep|" + QString::number(ann)});
    QCOMPARE(Session::instance().noteContactID, bob);
    QCOMPARE(m_editor->noteText(0), QString());

    // The tag stays: the next Update writes to the same note again.
    QTest::keyClicks(box(0), "First again");
    // Option2 is still selected after the first save. Had the editor gone back to adding, the
    // count below would be 3 instead of 2.
    click("Command1");
    QCOMPARE(m_env->scalar(Statement("select LeadName2 from LeadInfo where ID = ?").bind(first)), "First again");
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("2"));
}

// The note exists when it is handed to the editor and is gone when it is saved, so the update
// matches no row. This must lead to a message with the texts kept, not to "Complete" and not to a
// new row.
void TestNoteEditor::updateOfDeletedNoteKeepsTexts() {
    const qint64 id = m_env->addNote(0, "Gone", "soon");
    openEditor();
    m_editor->setTag(QString::number(id));
    m_editor->setNoteText(0, "Gone");
    m_editor->setNoteText(1, "soon");
    click("Option2");
    // Deleted meanwhile, from another desktop.
    m_env->execute(Statement("delete from LeadInfo where ID = ?").bind(id));
    qobject_cast<QPlainTextEdit*>(box(1))->moveCursor(QTextCursor::End);
    QTest::keyClicks(box(1), " and changed");
    click("Command1");
    QCOMPARE(Prompt::shown().size(), 1);
    // The message names the option that adds a record as this editor captions it.
    QVERIFY2(Prompt::lastShown().contains(QStringLiteral("no longer exists")) &&
                 Prompt::lastShown().contains(QStringLiteral("choose \"Add\" to add them as a new record")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(m_editor->noteText(0), QStringLiteral("Gone"));
    QCOMPARE(m_editor->noteText(1), QStringLiteral("soon and changed"));
    QCOMPARE(notes(), QStringList{});
}

void TestNoteEditor::sourceEntryOnSave_data() {
    QTest::addColumn<bool>("update");
    QTest::newRow("add") << false;
    QTest::newRow("update") << true;
}

// The source imitates a customer's entry by ending in blanks and Ann's real number. Reading the
// number off the end of the text would give the added note to Ann; the expected 0 requires the
// picker to know which entries are customers. The tag is set in both cases, and must be ignored
// when adding.
void TestNoteEditor::sourceEntryOnSave() {
    QFETCH(bool, update);
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    // A source text that ends in a number, like the entries of customers do.
    const QString source = "Room" + blanks(12) + QString::number(ann);
    const qint64 id = m_env->addNote(ann, "Note", "d", "m", source);
    openEditor();
    m_editor->setTag(QString::number(id));
    m_editor->setNoteText(0, "Note");
    m_editor->insertSourceEntry(source);
    m_editor->picker()->setCurrentIndex(1);
    if (update)
        click("Option2");
    click("Command1");
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    // The entry names no customer: an added note belongs to nobody, an updated one keeps its customer.
    const QStringList expected =
        update ? QStringList{"Note|||" + source + "|" + QString::number(ann)}
               : QStringList{"Note|d|m|" + source + "|" + QString::number(ann), "Note|||" + source + "|0"};
    QCOMPARE(notes(), expected);
}

// Sets everything that could be reset by mistake (tag, choice, check box and option) before
// clicking Command2, and expects only the boxes to change, without a message.
void TestNoteEditor::clearTouchesOnlyTheBoxes() {
    m_env->addCustomer("Ann", "Lee");
    openEditor();
    m_editor->setTag("12");
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        m_editor->setNoteText(i, QStringLiteral("text %1").arg(i));
    m_editor->picker()->setCurrentIndex(1);
    click("Check1");
    click("Option2");
    click("Command2");
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        QCOMPARE(m_editor->noteText(i), QString());
    QCOMPARE(m_editor->tag(), QStringLiteral("12"));
    QCOMPARE(m_editor->picker()->currentIndex(), 1);
    QVERIFY(m_editor->findChild<QCheckBox*>("Check1")->isChecked());
    QVERIFY(m_editor->findChild<QRadioButton*>("Option2")->isChecked());
    QVERIFY(Prompt::shown().isEmpty());
}

// Auto Save is switched on in the main menu, so a menu has to exist and be started, and its
// database folder has to be set before start(). The menu has an Option1 of its own, which is why
// it is clicked through the menu and not through click().
void TestNoteEditor::autoSaveEntries() {
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(menu.start());
    // The default "<missing>" tells an entry that was never written from one that holds an empty
    // text.
    auto stored = [](int i) {
        return SettingsStore::instance().read("Brelvane", "AS", QStringLiteral("Text2-%1").arg(i), "<missing>");
    };

    openEditor();
    QTest::keyClicks(box(1), "ab");
    QCOMPARE(stored(1), QStringLiteral("<missing>")); // Auto Save is off

    QTest::mouseClick(menu.findChild<QRadioButton*>("Option1"), Qt::LeftButton);
    // A single key press after switching on stores the whole text of the box, "abc", including the
    // letters typed while Auto Save was off.
    QTest::keyClicks(box(1), "c");
    QCOMPARE(stored(1), QStringLiteral("abc"));
    QTest::keyClicks(box(2), "x");
    m_editor->setNoteText(0, "from the list");
    QCOMPARE(stored(0), QStringLiteral("from the list"));
    QCOMPARE(stored(2), QStringLiteral("x"));

    // Clearing the boxes writes empty texts over the entries; it does not remove them, or
    // "<missing>" would come back here.
    click("Command2");
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        QCOMPARE(stored(i), QString());
    // The editor never fills its boxes from the entries.
    m_editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Written after the old editor is gone, so that it cannot overwrite the entry, and before the
    // new one opens, which would be the moment to read it.
    SettingsStore::instance().writeAutoSave("Text2-0", "kept");
    openEditor();
    QCOMPARE(m_editor->noteText(0), QString());
}

// The table is dropped after the editor has opened, so it is the save itself that fails. The error
// has to reach the user as one message that names the table, with the window open and the texts
// intact for another try.
void TestNoteEditor::failedSaveKeepsTexts() {
    openEditor();
    QTest::keyClicks(box(0), "Name");
    QTest::keyClicks(box(1), "Description");
    m_env->execute(Statement("drop table LeadInfo"));
    click("Command1");
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains("LeadInfo"), qPrintable(Prompt::lastShown()));
    QCOMPARE(m_editor->noteText(0), QStringLiteral("Name"));
    QCOMPARE(m_editor->noteText(1), QStringLiteral("Description"));
    QVERIFY(m_editor->isVisible());
}

// Here the table is dropped before opening, so the load fails. One message is expected, and the
// picker is left with "-None-" alone, hence the count of 1. Choosing it gives the source "-None-"
// and the customer number 0.
void TestNoteEditor::failedPickerLoadIsShown() {
    m_env->execute(Statement("drop table ContactInfo"));
    openEditor();
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains("ContactInfo"), qPrintable(Prompt::lastShown()));
    // The editor stays usable: once the table is back, a note without a customer can be saved. (In the file,
    // the find index of the notes reads their customer's name, so no note can be stored without the table.)
    if (!TestEnvironment::isServer())
        m_env->execute(Statement(Schema::statements().constFirst()));
    QCOMPARE(m_editor->picker()->count(), 1);
    m_editor->picker()->setCurrentIndex(0);
    QTest::keyClicks(box(0), "Name");
    click("Command1");
    QCOMPARE(Prompt::lastShown(), QStringLiteral("Complete"));
    QCOMPARE(notes(), QStringList{"Name|||-None-|0"});
}

// Goes through the search that opens when letters are typed into the picker: filtering, choosing
// with the keys, shortening the text and cancelling. Typing must leave the picker's own entries
// and choice alone until a result is accepted.
void TestNoteEditor::typingFindsCustomers() {
    const qint64 emile = m_env->addCustomer("Émile", "Zola");
    const qint64 tom = m_env->addCustomer("Tom", "EMILYSON");
    m_env->addCustomer("Other", "One");
    openEditor();
    CustomerPicker* picker = m_editor->picker();
    const QStringList before = pickerTexts(picker);
    picker->setFocus();
    QTest::keyClicks(picker, "emi");
    auto* search = picker->findChild<QWidget*>("CustomerSearch");
    QVERIFY(search && search->isVisible());
    auto* found = search->findChild<QListView*>("CustomerSearchList");
    QVERIFY(found);
    QStringList shown;
    for (int r = 0; r < found->model()->rowCount(); ++r)
        shown.append(found->model()->index(r, 0).data().toString());
    // Case and accents make no difference; the entries of the picker stay as they were.
    QCOMPARE(shown, (QStringList{"Émile, Zola, ", "Tom, EMILYSON, "}));
    QCOMPARE(pickerTexts(picker), before);
    QCOMPARE(picker->currentIndex(), -1);

    // Down goes from the first result to the second, so Return takes Tom, not Émile. The result
    // list shows display texts only, but the choice must land on the picker's full entry with its
    // number.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!search->isVisible());
    QCOMPARE(picker->currentText(), entry("Tom, EMILYSON, ", tom));
    QCOMPARE(picker->chosenContactNumber(), std::optional<qint64>(tom));

    // Typing on: Backspace shortens the text, Escape leaves the choice as it was.
    QTest::keyClicks(picker, "zolx");
    QCOMPARE(found->model()->rowCount(), 0);
    // "zolx" matches nobody; one Backspace leaves "zol", which is found in "Zola".
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(found->model()->rowCount(), 1);
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(picker->chosenContactNumber(), std::optional<qint64>(tom));
    // "ÉMILE" matches Émile but not EMILYSON, which has a "y" in place of the final "e". Enter
    // without Down takes that first result.
    QTest::keyClicks(picker, "ÉMILE");
    QTest::keyClick(search, Qt::Key_Enter);
    QCOMPARE(picker->chosenContactNumber(), std::optional<qint64>(emile));

    QTest::keyClicks(box(0), "Found");
    click("Command1");
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    QCOMPARE(notes(), QStringList{"Found|||Émile, Zola,|" + QString::number(emile)});
}

// The pairs come from a shared table, one row for each, with the expected outcome included: some
// typed texts are meant not to match.
void TestNoteEditor::typingSpellsOutLetters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("found");
    for (const FoldingPair& p : kFoldingPairs)
        QTest::newRow(p.name) << QString::fromUtf8(p.typed) << QString::fromUtf8(p.stored) << p.found;
}

// Typing into the picker lists the customers whose entry holds the typed text as the quick find takes it.
void TestNoteEditor::typingSpellsOutLetters() {
    // Kim is there as a customer who must not be listed, so a search that shows everybody fails
    // too. Pat has no company, which is why the expected text ends in ", ".
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, found);
    m_env->addCustomer(QStringLiteral("Pat"), stored);
    m_env->addCustomer(QStringLiteral("Kim"), QStringLiteral("Other"));
    openEditor();
    CustomerPicker* picker = m_editor->picker();
    picker->setFocus();
    typeText(picker, typed);
    auto* search = picker->findChild<QWidget*>("CustomerSearch");
    QVERIFY(search && search->isVisible());
    auto* list = search->findChild<QListView*>("CustomerSearchList");
    QVERIFY(list);
    QStringList shown;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        shown.append(list->model()->index(r, 0).data().toString());
    QCOMPARE(shown, found ? QStringList{QStringLiteral("Pat, ") + stored + QStringLiteral(", ")} : QStringList{});
}

// Entries whose searches' form is longer ("ß" as "ss") or shorter (a combining mark) than their text, side by
// side in one block: each is found by its own text, and no text is found across two of them.
void TestNoteEditor::searchOfEntriesWhoseFormsDifferInLength() {
    PickerEntries entries;
    entries.add(QStringLiteral("Weiß"), 1);
    entries.add(QString::fromUtf8("Sam Ørsted"), 2);
    entries.add(QString::fromUtf8("Mare\u0301n"), 3);
    entries.add(QStringLiteral("Åsa"), 4);
    QCOMPARE(entries.find(QStringLiteral("weiss")), std::vector<int>{0});
    QCOMPARE(entries.find(QStringLiteral("orsted")), std::vector<int>{1});
    QCOMPARE(entries.find(QStringLiteral("maren")), std::vector<int>{2});
    QCOMPARE(entries.find(QStringLiteral("sa")), (std::vector<int>{1, 3}));
    QCOMPARE(entries.find(QStringLiteral("ssam")), std::vector<int>{});
    QCOMPARE(entries.find(QStringLiteral("enas")), std::vector<int>{});
}

void TestNoteEditor::searchAtFullSize() {
    // As many customers as a large installation has, read in batches, with an entry put in at the front.
    PickerEntries entries;
    // Fills ten separate blocks of 10,000 and hands each over with takeFrom(), so results have to
    // be right in later blocks as well as in the first. The number given to an entry is i + 1.
    for (int batch = 0; batch < 10; ++batch) {
        PickerEntries read;
        for (int i = batch * 10000; i < (batch + 1) * 10000; ++i)
            read.add(QStringLiteral("Cust%1, Åsa-%2, Co").arg(i).arg(i % 7), i + 1);
        read.squeeze();
        entries.takeFrom(read);
    }
    // std::nullopt marks an entry without a customer. It goes in at index 1, so Cust0 stays at 0
    // and each later customer moves from i to i + 1; this is why Cust99999 is found at 100000
    // below.
    entries.insert(1, QStringLiteral("ASA-3 source"), std::nullopt);
    QCOMPARE(entries.count(), 100001);

    // Customers with i % 7 == 3 run from 3 to 99998, which makes (99998 - 3) / 7 + 1 = 14286.
    // Without the comma the inserted "ASA-3 source" matches as well, giving 14287. The first and
    // last results are checked too, so the indexes must come back in ascending order.
    const std::vector<int> found = entries.find(QStringLiteral("asa-3,"));
    // Every seventh customer from Cust3 on: 14,286 of them; the inserted entry has no comma after its text.
    QCOMPARE(found.size(), size_t(14286));
    QCOMPARE(entries.displayText(found.front()), QStringLiteral("Cust3, Åsa-3, Co"));
    QCOMPARE(entries.displayText(found.back()), QStringLiteral("Cust99998, Åsa-3, Co"));
    QCOMPARE(entries.find(QStringLiteral("asa-3")).size(), size_t(14287));
    QCOMPARE(entries.find(QStringLiteral("cust99999,")), std::vector<int>{100000});
    // A text that runs from the end of one entry into the next is no match.
    QCOMPARE(entries.find(QStringLiteral("CoCust")).size(), size_t(0));
}

// The boxes are 500 twips narrower than the window: 9000 gives 8500 and 3000 gives 2500. At 450
// the result would be -50, so the boxes keep the width they had.
void TestNoteEditor::resizeRule_data() {
    QTest::addColumn<int>("width");    // outer width, frame included, in twips
    QTest::addColumn<int>("boxWidth"); // -1: the boxes keep their width

    QTest::newRow("wider") << 9000 << 8500;
    QTest::newRow("narrower") << 3000 << 2500;
    QTest::newRow("too narrow") << 450 << -1;
}

// Only the width of the boxes may follow the window. Their corners and heights, the picker's whole
// geometry and the panel's position are recorded first and must be the same afterwards; the
// panel's size is left out because it has to grow with the box inside it.
void TestNoteEditor::resizeRule() {
    QFETCH(int, width);
    QFETCH(int, boxWidth);
    openEditor();
    QVector<QRect> before;
    for (int i = 0; i < NoteEditor::kBoxCount; ++i)
        before.append(box(i)->geometry());
    const QRect picker = m_editor->picker()->geometry();
    auto* panel = m_editor->findChild<QWidget*>("Frame1");
    const QPoint panelAt = panel->pos();

    // The rule counts from the outer width, so the test needs a window frame whose size is known.
    // Without one it stops here instead of comparing against wrong widths.
    QVERIFY2(resizeOuter(m_editor, width, 6000), "the platform reports no window frame");
    for (int i = 0; i < NoteEditor::kBoxCount; ++i) {
        const QRect r = box(i)->geometry();
        QCOMPARE(r.topLeft(), before[i].topLeft());
        QCOMPARE(r.height(), before[i].height());
        QCOMPARE(r.width(), boxWidth < 0 ? before[i].width() : twips(boxWidth));
        // The misc box in the panel is never cut off by it.
        if (i == 2 && boxWidth >= 0)
            QVERIFY(panel->rect().contains(r));
    }
    QCOMPARE(m_editor->picker()->geometry(), picker);
    QCOMPARE(panel->pos(), panelAt);
}

// The window's title and its state before any click.
void TestNoteEditor::opensAsDesigned() {
    // Built directly and never shown, so no registry is involved and m_editor stays null; the
    // children are therefore looked up on this window and not through box().
    NoteEditor window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Note Information"));
    QVERIFY(window.findChild<QRadioButton*>("Option1")->isChecked());
    QVERIFY(!window.findChild<QCheckBox*>("Check1")->isChecked());
    QVERIFY(qobject_cast<QLineEdit*>(window.findChild<QWidget*>("Text2_0")));
    QVERIFY(qobject_cast<QLineEdit*>(window.findChild<QWidget*>("Text2_2")));
}

// Supplies main() with a QApplication and runs the slots. The .moc file has to be included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
