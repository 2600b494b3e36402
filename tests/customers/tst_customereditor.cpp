/*
 * Drives the customer editor with simulated clicks and keys and compares its boxes, mode and tag,
 * the messages Prompt recorded, and the rows left in the database. The customer to show travels
 * through Session, which openEditor() sets before WindowRegistry shows the window. In these tests
 * Option3 is the mode for a new record and Option4 the one for changing a record; Command1 saves,
 * Command2 clears and Command4 deletes. An answer has to be queued before the click that asks for
 * it, and clearShown() parts the messages of one step from those of the next.
 */
#include "CustomerFixtures.h"
#include "app/MainMenu.h"
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/Installation.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/OuterSize.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using namespace bv::test;

namespace {

// Box index and the ContactInfo column it shows.
const std::pair<int, const char*> kBoxColumns[] = {
    {0, "FirstName"}, {1, "LastName"},   {2, "Phone1"},   {3, "Phone2"},   {4, "Phone3"},    {5, "Phone4"},
    {6, "SiteF"},     {7, "Email1f"},    {8, "Email2f"},  {9, "Address1"}, {10, "Address2"}, {11, "City"},
    {12, "State"},    {13, "ZipCodesF"}, {14, "Country"}, {15, "NoteF"},   {16, "Memof"},    {17, "Company"},
};

// Texts a user may type: quotes, accents, blanks at either end.
QString typedValue(int box) {
    // One blank in front and two behind reveal trimming, the quotes reveal unescaped SQL, and the
    // number makes each box's text distinct, so that swapped columns are noticed. Box 3 gets the
    // text O'Neil "é" 3 between those blanks.
    return QStringLiteral(" O'Neil \"é\" ") + QString::number(box) + QStringLiteral("  ");
}

QString autoSaveEntry(int box) {
    return SettingsStore::instance().read("Brelvane", "AS", QStringLiteral("Text1-") + QString::number(box), "<none>");
}

// The whole message, down to its trailing blank, for an engine error without a message of its own.
// The code stands alone on the first line and the description starts on the second.
QString generalFailure(const QString& code, const QString& description) {
    return code + "\n" + description + "\nPlease send a email " + Installation::supportEmailAddress() + "\nor go to " +
           Installation::vendorWebAddress() + " ";
}

} // namespace

// Qt Test runs the private slots in the order declared. A test with a _data twin runs once per
// row, with init() and cleanup() around each run.
class TestCustomerEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensAsDesigned();

    void opensEmptyWithoutSelectedCustomer();
    void loadShowsEachColumn_data();
    void loadShowsEachColumn();
    void loadOfMissingCustomerKeepsTag();
    void loadedBoxesShowTheirStart();
    void failedLoadIsShown();
    void insertStoresEveryBox();
    void duplicate_data();
    void duplicate();
    void updateChangesOnlyThatCustomer();
    void updateOfDeletedCustomerKeepsBoxes();
    void otherFailures_data();
    void otherFailures();
    void readOnly();
    void clearKeepsModeAndTag();
    void autoSave_data();
    void autoSave();
    void deleteWithoutCustomerOrAnsweredNo();
    void deleteRemovesCustomerAndNotes_data();
    void deleteRemovesCustomerAndNotes();
    void failedDeleteRemovesNothing();
    void twoDeletesInOneSecondBothRefresh();
    void resizeRule_data();
    void resizeRule();

private:
    // A customer of 0 means that none is selected.
    CustomerEditor* openEditor(qint64 customer = 0);
    std::unique_ptr<TestEnvironment> m_env;
};

void TestCustomerEditor::initTestCase() {
    // QLocale() without arguments takes this default, so the short date format checked after a
    // delete does not depend on the machine's own locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A new environment for each run: the tests count all rows of a table and so need a database that
// holds only what they added themselves.
void TestCustomerEditor::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestCustomerEditor::cleanup() {
    m_env.reset();
}

// show() takes no customer, so the selection must stand in Session before the call; set
// afterwards, it would come too late for the load.
CustomerEditor* TestCustomerEditor::openEditor(qint64 customer) {
    Session::instance().selectedCustomerID = customer;
    return WindowRegistry::instance().show<CustomerEditor>();
}

// With no customer behind the editor, neither deleting nor saving a change may reach the one row
// in the table.
void TestCustomerEditor::opensEmptyWithoutSelectedCustomer() {
    m_env->addCustomer("Anna", "Lind");
    CustomerEditor* editor = openEditor(0);
    QVERIFY(editor->isVisible());
    for (int i = 0; i < 18; ++i)
        QCOMPARE(editor->box(i)->text(), QString());
    QVERIFY(child<QRadioButton>(editor, "Option3")->isChecked());
    QVERIFY(!child<QCheckBox>(editor, "Check1")->isChecked());
    QCOMPARE(editor->tag(), QString());

    // No answer is queued, because the refusal has to come in place of the question.
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"Please select a custom from the list to delete"});
    Prompt::clearShown();
    // The mode can be switched by hand while the tag is still empty; the save must then refuse and
    // not write to some row.
    QTest::mouseClick(child<QRadioButton>(editor, "Option4"), Qt::LeftButton);
    typeText(editor->box(0), "Zed");
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"A record must be selected to modified"});
    QCOMPARE(m_env->rows(Statement("select FirstName from ContactInfo")), QStringList{"Anna"});
}

void TestCustomerEditor::loadShowsEachColumn_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("column");
    // One row per box, named after its column, so that a failure names the wrongly connected
    // column.
    for (const auto& [box, column] : kBoxColumns)
        QTest::newRow(column) << box << QString::fromLatin1(column);
}

void TestCustomerEditor::loadShowsEachColumn() {
    QFETCH(int, box);
    QFETCH(QString, column);
    // Each column holds its own name followed by the same ending, so box 11 must show "City d'Été
    // " and a box bound to another column shows that column's name. The blank at the end would be
    // lost by trimming.
    std::map<QString, QString> fields;
    for (const QString& c : customerColumns())
        fields[c] = c + QStringLiteral(" d'Été ");
    // A second customer, so that a load ignoring the ID has a wrong row to pick.
    m_env->addCustomer("Other", "One");
    // An ID beyond 32 bits: keys are 64-bit all the way.
    const qint64 id = m_env->addCustomer(fields, 5000000000LL);
    CustomerEditor* editor = openEditor(id);
    QCOMPARE(editor->box(box)->text(), column + QStringLiteral(" d'Été "));
    QCOMPARE(editor->tag(), QStringLiteral("5000000000"));
    QVERIFY(child<QRadioButton>(editor, "Option4")->isChecked());
    QVERIFY(Prompt::shown().isEmpty());
}

void TestCustomerEditor::loadedBoxesShowTheirStart() {
    // The 300 letters make every text far longer than its box. With the cursor left at the end,
    // the box would scroll and hide the beginning.
    std::map<QString, QString> fields;
    for (const QString& c : customerColumns())
        fields[c] = c + QStringLiteral(" starts here and goes on ") + QString(300, QLatin1Char('x')) + "@example.com";
    CustomerEditor* editor = openEditor(m_env->addCustomer(fields));
    QTRY_VERIFY(editor->isVisible());
    for (const auto& [box, column] : kBoxColumns) {
        QLineEdit* shown = editor->box(box);
        QVERIFY2(shown->text().startsWith(QLatin1String(column), Qt::CaseInsensitive), column);
        // The first character is in sight: the cursor stands before it, at the box's left edge.
        QVERIFY2(shown->cursorPosition() == 0, column);
        // A cursor position of 0 does not tell where the box has scrolled to, so the cursor's
        // place in pixels is checked as well: it must lie in the left quarter.
        QVERIFY2(shown->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < shown->width() / 4, column);
    }
}

// Finding no row is not treated as a failed load: the tag keeps 77 and the mode is the one for
// changes. failedLoadIsShown() has the opposite outcome, an empty tag and the "New" mode.
void TestCustomerEditor::loadOfMissingCustomerKeepsTag() {
    CustomerEditor* editor = openEditor(77);
    QCOMPARE(editor->tag(), QStringLiteral("77"));
    QCOMPARE(editor->box(0)->text(), QString());
    QVERIFY(child<QRadioButton>(editor, "Option4")->isChecked());
}

void TestCustomerEditor::failedLoadIsShown() {
    const qint64 id = m_env->addCustomer("Pat", "Brien", "555", "pat@x");
    // Declared outside the block, because the editor is used after the table has come back.
    CustomerEditor* editor = nullptr;
    {
        // The table is away only while the editor loads. It returns at the end of the block, so
        // the clicks below meet a working database and only the editor itself can hold them back.
        const TableAway away(*m_env, "ContactInfo");
        editor = openEditor(id);
    }
    QVERIFY(editor->isVisible());
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains("ContactInfo", Qt::CaseInsensitive), qPrintable(Prompt::lastShown()));
    QCOMPARE(editor->box(0)->text(), QString());
    QVERIFY(child<QRadioButton>(editor, "Option3")->isChecked());

    // The editor never showed the customer, so it does not aim at it: the empty boxes cannot be written
    // over the customer, nor the customer deleted unseen, once the database answers again.
    QCOMPARE(editor->tag(), QString());
    Prompt::clearShown();
    QTest::mouseClick(child<QRadioButton>(editor, "Option4"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"A record must be selected to modified"});
    Prompt::clearShown();
    // A Yes is queued although no question is expected: if the editor did ask, the customer would
    // be deleted and the last check would show it.
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"Please select a custom from the list to delete"});
    QCOMPARE(m_env->rows(Statement("select FirstName, LastName, Phone1, Email1f from ContactInfo")),
             QStringList{"Pat|Brien|555|pat@x"});
}

// Starts from an empty table, so the single row counted afterwards is the inserted one and the
// queries need no condition.
void TestCustomerEditor::insertStoresEveryBox() {
    CustomerEditor* editor = openEditor(0);
    for (int i = 0; i < 18; ++i)
        typeText(editor->box(i), typedValue(i));
    // A second of margin on either side of the click, as the stored time is compared with clock
    // readings taken around it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});

    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("1"));
    // Reads the columns one by one and compares them exactly; the box number inside each text
    // exposes two columns written the wrong way round.
    for (const auto& [box, column] : kBoxColumns) {
        const QString stored =
            m_env->scalar(Statement(QStringLiteral("select %1 from ContactInfo").arg(QLatin1String(column))));
        QVERIFY2(stored == typedValue(box), column);
    }
    // Read as stored, not as shown.
    const QString modified = m_env->scalar(Statement("select Modified || '' from ContactInfo"));
    // Any text that is not an ISO date gives an invalid QDateTime, which the next check reports
    // together with the text.
    const QDateTime at = QDateTime::fromString(modified, Qt::ISODate);
    QVERIFY2(at.isValid(), qPrintable(modified));
    // The lower bound is cut to a whole second, since the stored time may carry no fraction. For a
    // click at 10:00:05.700, before is 10:00:04.700 and the bound 10:00:04.000, so a stored
    // 10:00:05 passes.
    QVERIFY(at >= before.addMSecs(-before.time().msec()) && at <= after);
    // Nothing else changes: the boxes keep their text, the mode stays "New", the tag stays empty.
    QCOMPARE(editor->box(1)->text(), typedValue(1));
    QVERIFY(child<QRadioButton>(editor, "Option3")->isChecked());
    QCOMPARE(editor->tag(), QString());
}

// Each row is tried against a customer John Smith with phone 555-1. Letter case does not make a
// name different, while another first phone does.
void TestCustomerEditor::duplicate_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same four values") << "John"
                                      << "555-1" << true;
    QTest::newRow("differs in case only") << "JOHN"
                                          << "555-1" << true;
    QTest::newRow("other phone") << "John"
                                 << "555-2" << false;
}

void TestCustomerEditor::duplicate() {
    QFETCH(QString, first);
    QFETCH(QString, phone);
    QFETCH(bool, refused);
    m_env->addCustomer("John", "Smith", "555-1", "john@example.com");
    CustomerEditor* editor = openEditor(0);
    typeText(editor->box(0), first);
    typeText(editor->box(1), "Smith");
    typeText(editor->box(2), phone);
    typeText(editor->box(7), "john@example.com");
    // The company is not one of the four values that must be unique, so a new one does not save
    // the entry from being refused.
    typeText(editor->box(17), "Acme");
    auto* add = child<QPushButton>(editor, "Command1");
    QTest::mouseClick(add, Qt::LeftButton);
    // The message repeats the first name as typed, so the second row expects JOHN and not the
    // stored John.
    const QString message = "A record for " + first +
                            " Smith already exists. First Name, Last Name, Phone 1, and Email 1 must be unique. If "
                            "you would like to update this contact information please select the update option.";
    if (refused) {
        QCOMPARE(Prompt::shown(), QStringList{message});
        QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Warning});
        QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("1"));
        // A refused entry stays in the boxes for the user to correct.
        QCOMPARE(editor->box(0)->text(), first);
        return;
    }
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Information});
    // The phone picks out the new row, as the customer already there has 555-1.
    QCOMPARE(m_env->scalar(Statement("select Company from ContactInfo where Phone1 = ?").bind(phone)),
             QStringLiteral("Acme"));
    // Add again in "New" mode: the same customer a second time.
    Prompt::clearShown();
    // Saving left the boxes and the mode alone, so the second click tries the same insert again
    // and must now be refused, with the count staying at two.
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{message});
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("2"));
}

// The second customer shows that the update is limited to one ID. Both rows get a fixed Modified
// in the past, and the expected rows still hold it: saving a change leaves that column as it was.
void TestCustomerEditor::updateChangesOnlyThatCustomer() {
    const qint64 other = m_env->addCustomer({{"FirstName", "Ann"}, {"LastName", "Lee"}}, 0, "2020-01-02T03:04:05");
    const qint64 id =
        m_env->addCustomer({{"FirstName", "Pat"}, {"LastName", "Brien"}, {"City", "Cork"}}, 0, "2021-06-07T08:09:10");
    CustomerEditor* editor = openEditor(id);
    // Makes sure the city was loaded, so that the empty value found later comes from clearing the
    // box.
    QCOMPARE(editor->box(11)->text(), QStringLiteral("Cork"));
    // The loaded text is cleared first, because typing would otherwise add to it.
    editor->box(1)->clear();
    typeText(editor->box(1), "O'Brien");
    typeText(editor->box(6), "www.obrien.ie");
    typeText(editor->box(17), "O'Brien & Sons");
    editor->box(11)->clear();
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    // Columns are joined by bars, so the two bars in a row stand for the emptied City.
    QCOMPARE(m_env->rows(Statement("select FirstName, LastName, City, SiteF, Company, Modified from ContactInfo "
                                   "where id = ?")
                             .bind(id)),
             QStringList{"Pat|O'Brien||www.obrien.ie|O'Brien & Sons|6/7/2021 8:09:10 AM"});
    QCOMPARE(
        m_env->rows(Statement("select FirstName, LastName, City, Modified from ContactInfo where id = ?").bind(other)),
        QStringList{"Ann|Lee||1/2/2020 3:04:05 AM"});
}

// An update that finds no row must be reported and not answered with "Complete", and the typed
// text must survive so that it can still be saved.
void TestCustomerEditor::updateOfDeletedCustomerKeepsBoxes() {
    const qint64 id = m_env->addCustomer("Pat", "Brien");
    CustomerEditor* editor = openEditor(id);
    // Deleted meanwhile, perhaps from another desktop.
    m_env->execute(Statement("delete from ContactInfo where id = ?").bind(id));
    typeText(editor->box(3), "555-9");
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown().size(), 1);
    // Only the telling parts of the message are compared: what happened and the way out.
    QVERIFY2(Prompt::lastShown().contains(QStringLiteral("no longer exists")) &&
                 Prompt::lastShown().contains(QStringLiteral("choose \"New\" to add them as a new record")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(editor->box(0)->text(), QStringLiteral("Pat"));
    QCOMPARE(editor->box(3)->text(), QStringLiteral("555-9"));
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
    // The user can add the changes as a new customer.
    Prompt::clearShown();
    // In "New" mode the save writes all that the boxes hold, both the loaded name and the phone
    // typed later.
    QTest::mouseClick(child<QRadioButton>(editor, "Option3"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    QCOMPARE(m_env->rows(Statement("select FirstName, Phone2 from ContactInfo")), QStringList{"Pat|555-9"});
}

void TestCustomerEditor::otherFailures_data() {
    // "update" is the only cause that opens an existing customer; the other three save a new one.
    QTest::addColumn<QString>("cause");
    QTest::newRow("insert: a rule of the database refuses") << "trigger";
    QTest::newRow("insert: table gone") << "insert";
    QTest::newRow("update: table gone") << "update";
    QTest::newRow("database file missing") << "missing";
}

void TestCustomerEditor::otherFailures() {
    QFETCH(QString, cause);
    // With a server there is no database file to remove, so the row is skipped.
    if (TestEnvironment::isServer() && cause == "missing")
        QSKIP("the file is the embedded engine's");
    const qint64 id = m_env->addCustomer("Pat", "Brien");
    // Opened before the damage is done, so that the load succeeds and the save is the first to
    // fail.
    CustomerEditor* editor = openEditor(cause == "update" ? id : 0);
    // A loaded box shows its text from the start; the user goes to its end to add to it.
    QTest::keyClick(editor->box(0), Qt::Key_End);
    typeText(editor->box(0), "X");
    QTest::keyClick(editor->box(1), Qt::Key_End);
    typeText(editor->box(1), "Y");

    // The failure the engine gives for the same cause, to compare the message with.
    Statement failing("insert into ContactInfo (FirstName) values ('x')");
    // Declared out here so that the table stays away until the test ends and not just to the end
    // of the branch. It stays empty for the causes that rename nothing.
    std::unique_ptr<TableAway> away;
    if (cause == "trigger") {
        // A refusal other than the unique index gets the general message.
        m_env->refuseWrites("ContactInfo", "no new customers today");
    } else if (cause == "missing") {
        QVERIFY(QFile::remove(m_env->databasePath()));
    } else {
        away = std::make_unique<TableAway>(*m_env, "ContactInfo");
        // The comparison statement has to fail the way the editor's own will, so it becomes an
        // update too.
        if (cause == "update")
            failing = Statement("update ContactInfo set FirstName = 'x'");
    }
    QString code;
    QString description;
    try {
        // A connection of its own learns the code and text the engine gives, so that no error text
        // has to be written into the test for each engine.
        Connection c = m_env->connection();
        c.open();
        c.execute(failing);
    } catch (const DatabaseError& error) {
        // A unique violation has its own message, tested in duplicate(); here it would make the
        // comparison below meaningless.
        QVERIFY(error.kind() != DatabaseError::Kind::UniqueViolation);
        code = error.codeText();
        description = error.description();
    }
    // If the statement above had succeeded, code would still be empty, so this also proves that
    // the cause took effect.
    QVERIFY(!code.isEmpty() && code != QLatin1String("0"));

    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    QCOMPARE(Prompt::shown().size(), 1);
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Warning});
    // A server quotes the statement in its description, and the editor's statement differs from the one
    // above: the first line of the description is the cause.
    const QString shown = Prompt::shown().constFirst();
    QVERIFY2(shown.startsWith(code + "\n" + description.section('\n', 0, 0)), qPrintable(shown));
    // Cuts the description out of the message: past the code and its line break, up to the closing
    // lines. With a code of one character, mid() starts at index 2.
    const QString shownDescription = shown.mid(code.size() + 1).section("\nPlease send a email ", 0, 0);
    // Building the message again from the extracted description checks all the fixed text around
    // it word for word.
    QCOMPARE(shown, generalFailure(code, shownDescription));
    // The embedded engine's description is compared in full, which a server quoting the statement
    // does not allow.
    if (!TestEnvironment::isServer())
        QCOMPARE(shownDescription, description);
    // A failed save keeps the typing. Only "update" had loaded Pat and Brien, so there the letters
    // follow the names; otherwise they stand alone.
    QCOMPARE(editor->box(0)->text(), cause == "update" ? QStringLiteral("PatX") : QStringLiteral("X"));
    QCOMPARE(editor->box(1)->text(), cause == "update" ? QStringLiteral("BrienY") : QStringLiteral("Y"));
    // Only here is the table still in place under its own name to be queried.
    if (cause == "trigger")
        QCOMPARE(m_env->rows(Statement("select FirstName from ContactInfo")), QStringList{"Pat"});
}

void TestCustomerEditor::readOnly() {
    CustomerEditor* editor = openEditor(0);
    typeText(editor->box(0), "Ann");
    typeText(editor->box(16), "memo");
    auto* check = child<QCheckBox>(editor, "Check1");
    QTest::mouseClick(check, Qt::LeftButton);
    for (int i = 0; i < 18; ++i)
        QVERIFY(editor->box(i)->isReadOnly());
    // The keys go to a locked box and must leave no trace.
    typeText(editor->box(0), "xyz");
    QCOMPARE(editor->box(0)->text(), QStringLiteral("Ann"));
    // Clearing is refused while the box is ticked: a message appears and the memo remains.
    QTest::mouseClick(child<QPushButton>(editor, "Command2"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(), QStringList{"Data Readonly"});
    QCOMPARE(editor->box(16)->text(), QStringLiteral("memo"));
    // Locking the boxes does not stop saving.
    QTest::mouseClick(child<QPushButton>(editor, "Command1"), Qt::LeftButton);
    // The earlier "Data Readonly" was not cleared from the list, so only the last message is
    // looked at.
    QCOMPARE(Prompt::lastShown(), QStringLiteral("Complete"));
    QCOMPARE(m_env->rows(Statement("select FirstName, Memof from ContactInfo")), QStringList{"Ann|memo"});
    QTest::mouseClick(check, Qt::LeftButton);
    for (int i = 0; i < 18; ++i)
        QVERIFY(!editor->box(i)->isReadOnly());
}

// Clearing touches the text only. The editor still aims at the loaded customer and stays in the
// mode for changes, and no question or message appears.
void TestCustomerEditor::clearKeepsModeAndTag() {
    const qint64 id = m_env->addCustomer({{"FirstName", "Pat"}, {"Company", "Acme"}, {"Memof", "long"}});
    CustomerEditor* editor = openEditor(id);
    QTest::mouseClick(child<QPushButton>(editor, "Command2"), Qt::LeftButton);
    for (int i = 0; i < 18; ++i)
        QCOMPARE(editor->box(i)->text(), QString());
    QVERIFY(child<QRadioButton>(editor, "Option4")->isChecked());
    QCOMPARE(editor->tag(), QString::number(id));
    QVERIFY(Prompt::shown().isEmpty());
}

// The same steps run with both settings. With the option off, the entries must keep their earlier
// "old" at every step.
void TestCustomerEditor::autoSave_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestCustomerEditor::autoSave() {
    QFETCH(bool, on);
    // The main menu's start reads the database folder from the settings.
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(menu.start());
    // The choice is made in the menu before the editor opens, because the load itself already
    // writes the entries.
    QTest::mouseClick(child<QRadioButton>(&menu, on ? "Option1" : "Option2"), Qt::LeftButton);
    QCOMPARE(menu.autoSaveOn(), on);
    // Entries of an earlier customer, which the load must overwrite even where its column is empty.
    for (int i = 0; i < 18; ++i)
        SettingsStore::instance().writeAutoSave(QStringLiteral("Text1-") + QString::number(i), "old");

    // Three columns are filled and the rest left empty, so the loop below also sees whether an
    // empty column replaces "old".
    const qint64 id = m_env->addCustomer({{"FirstName", "Pat"}, {"City", "Cork"}, {"Company", "Acme"}});
    CustomerEditor* editor = openEditor(id);
    for (const auto& [box, column] : kBoxColumns) {
        const QString loaded = editor->box(box)->text();
        QVERIFY2(autoSaveEntry(box) == (on ? loaded : QStringLiteral("old")), column);
    }
    // The loop compares the entries with the boxes only; this fixed value proves that the load put
    // real text into both.
    QCOMPARE(autoSaveEntry(17), on ? QStringLiteral("Acme") : QStringLiteral("old"));

    // One box is enough to show that typing is saved as well, without pressing Command1.
    typeText(editor->box(5), "07");
    QCOMPARE(autoSaveEntry(5), on ? QStringLiteral("07") : QStringLiteral("old"));

    // Emptying the boxes counts as a change, so with the option on the entries become empty texts
    // and do not keep the last customer's.
    QTest::mouseClick(child<QPushButton>(editor, "Command2"), Qt::LeftButton);
    for (int i = 0; i < 18; ++i)
        QCOMPARE(autoSaveEntry(i), on ? QString() : QStringLiteral("old"));
    // The editor never reads the entries back.
    editor->close();
    // Carries out a pending deleteLater() at once, so that the next openEditor() does not meet the
    // closed editor still waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor = openEditor(0);
    QCOMPARE(editor->box(5)->text(), QString());
}

// Covers the answer No. Deleting with no customer selected is checked in
// opensEmptyWithoutSelectedCustomer().
void TestCustomerEditor::deleteWithoutCustomerOrAnsweredNo() {
    const qint64 id = m_env->addCustomer("Pat", "Brien");
    m_env->addNote(id, "note");
    CustomerEditor* editor = openEditor(id);
    Prompt::queueAnswer(Prompt::Answer::No);
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(),
             QStringList{"Are you sure you want to Delete this customer and all of its customer notes?"});
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Question});
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("1"));
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("1"));
    // A delete that goes through brings up the customer list, so its absence shows that nothing
    // further ran after the No.
    QVERIFY(!WindowRegistry::instance().find<CustomerList>());
}

void TestCustomerEditor::deleteRemovesCustomerAndNotes_data() {
    // The list must be there and up to date after the delete in both cases, whether it was open
    // before or has to be opened.
    QTest::addColumn<bool>("listOpen");
    QTest::newRow("customer list open") << true;
    QTest::newRow("customer list closed") << false;
}

void TestCustomerEditor::deleteRemovesCustomerAndNotes() {
    QFETCH(bool, listOpen);
    // One customer to delete with two notes and one to keep with a single note, so that a delete
    // reaching too far shows up in either table.
    const qint64 gone = m_env->addCustomer("Pat", "Brien");
    const qint64 kept = m_env->addCustomer("Ann", "Lee");
    m_env->addNote(gone, "one");
    m_env->addNote(gone, "two");
    m_env->addNote(kept, "stays");
    if (listOpen) {
        auto* list = WindowRegistry::instance().show<CustomerList>();
        QVERIFY(waitForFill(list->grid()));
        // Confirms that the list showed both customers, so the single key found later comes from a
        // refresh.
        QCOMPARE(list->grid()->rowCount(), 2);
    }
    CustomerEditor* editor = openEditor(gone);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    QCOMPARE(Prompt::shown(),
             QStringList{"Are you sure you want to Delete this customer and all of its customer notes?"});
    QCOMPARE(m_env->rows(Statement("select id from ContactInfo")), keysOf({kept}));
    QCOMPARE(m_env->rows(Statement("select LeadName2 from LeadInfo")), QStringList{"stays"});

    auto* list = WindowRegistry::instance().find<CustomerList>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    // The grid fills after the delete returns, so the keys are read only once the wait is over.
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(gridKeys(list->grid()), keysOf({kept}));
    // Either form of the refresh time is accepted: one that parses in the locale's short format,
    // or any text with the current year in it.
    QVERIFY(
        QDateTime::fromString(list->refreshBox()->text(), QLocale().dateTimeFormat(QLocale::ShortFormat)).isValid() ||
        list->refreshBox()->text().contains(QString::number(QDate::currentDate().year())));
    // The editor keeps what it showed.
    QCOMPARE(editor->box(0)->text(), QStringLiteral("Pat"));
    // The tag still names the deleted customer, as the editor is not reset by the delete.
    QCOMPARE(editor->tag(), QString::number(gone));
}

void TestCustomerEditor::failedDeleteRemovesNothing() {
    const qint64 id = m_env->addCustomer("Pat", "Brien");
    m_env->addNote(id, "one");
    CustomerEditor* editor = openEditor(id);
    // The customer's row goes first; the notes' delete then fails, and the customer must come back.
    const TableAway away(*m_env, "LeadInfo");
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    // Two messages are expected, the question answered with Yes and then the failure.
    QCOMPARE(Prompt::shown().size(), 2);
    QVERIFY2(Prompt::lastShown().contains("leadinfo", Qt::CaseInsensitive), qPrintable(Prompt::lastShown()));
    // Finding the customer again shows that both deletes stand or fall together; otherwise the
    // notes would be left without their customer.
    QCOMPARE(m_env->rows(Statement("select id from ContactInfo")), keysOf({id}));
    // The notes are counted under the table's temporary name, LeadInfoAway, since it comes back
    // only when the test ends.
    QCOMPARE(m_env->scalar(Statement("select count(*) from " + away.name())), QStringLiteral("1"));
    QVERIFY(!WindowRegistry::instance().find<CustomerList>());
}

void TestCustomerEditor::twoDeletesInOneSecondBothRefresh() {
    // Both deletes happen within the same second: the list's box gets the same date text twice.
    const QDateTime oneSecond(QDate(2026, 3, 4), QTime(14, 5, 9));
    // The clock stands still, so both refreshes write the same text. A refresh triggered by a
    // change of that text would miss the second delete.
    DateText::setClockForTesting([oneSecond] { return oneSecond; });
    const qint64 a = m_env->addCustomer("Pat", "Brien");
    const qint64 b = m_env->addCustomer("Ann", "Lee");
    const qint64 c = m_env->addCustomer("Bo", "Ek");
    auto* list = WindowRegistry::instance().show<CustomerList>();
    QVERIFY(waitForFill(list->grid()));
    // The list stays open throughout while each customer gets an editor of its own.
    for (qint64 id : {a, b}) {
        CustomerEditor* editor = openEditor(id);
        Prompt::queueAnswer(Prompt::Answer::Yes);
        QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
        QVERIFY(waitForFill(list->grid()));
        editor->close();
        // The closed editor has to be gone before the next round opens one for another customer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // If only the first delete had refreshed the list, the keys would still be those of b and c.
    QCOMPARE(gridKeys(list->grid()), keysOf({c}));
}

// The resize rule's expected places, in twips, for each window width (widths in whole pixels at 96 DPI, so that
// no rounding comes between): the boxes' width and, for the right-hand column (boxes 9 to 17), the captions'
// and the boxes' left edge. -1: every control keeps its place.
void TestCustomerEditor::resizeRule_data() {
    // The window's outer width (frame included) and the width of every box, the left of the right-hand labels
    // and of their boxes, in twips; -1: nothing moves.
    QTest::addColumn<int>("widthTwips");
    // In the first two rows the box width is half of the window's width less 2400, rounded down:
    // (8010 - 2400) / 2 = 2805 and (5535 - 2400) / 2 = 1567. The labels start 1405 further right
    // than that width, and their boxes 750 after the labels: 2805 + 1405 = 4210 and 4210 + 750 =
    // 4960.
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("labelLeft");
    QTest::addColumn<int>("boxLeft");
    QTest::newRow("8010 wide") << 8010 << 2805 << 4210 << 4960;
    QTest::newRow("designed width") << 5535 << 1567 << 2972 << 3722;
    // The same sum would give a negative width here, (1995 - 2400) / 2, so the controls have to
    // stay where they are.
    QTest::newRow("too narrow") << 1995 << -1 << -1 << -1;
}

void TestCustomerEditor::resizeRule() {
    QFETCH(int, widthTwips);
    QFETCH(int, boxWidth);
    QFETCH(int, labelLeft);
    QFETCH(int, boxLeft);
    CustomerEditor* editor = openEditor(0);
    // The places before the resize, kept by object name, to compare with afterwards.
    QMap<QString, QRect> before;
    for (QWidget* w : editor->findChildren<QWidget*>())
        before.insert(w->objectName(), w->geometry());
    // The widths in the table include the window frame, so the outer size is set; the height is
    // passed on as it is, leaving only the width to act.
    QVERIFY2(resizeOuter(editor, widthTwips, toTwips(editor->frameGeometry().height())),
             "the platform reports no window frame");
    if (boxWidth < 0) {
        for (QWidget* c : editor->findChildren<QWidget*>())
            QCOMPARE(c->geometry(), before.value(c->objectName()));
        return;
    }
    for (int i = 0; i < 18; ++i) {
        QLineEdit* box = editor->box(i);
        // Twips become pixels before comparing, 15 to a pixel at 96 DPI: 2805 twips are 187
        // pixels.
        QCOMPARE(box->width(), twips(boxWidth));
        QCOMPARE(box->y(), before.value(box->objectName()).y());
        QCOMPARE(box->height(), before.value(box->objectName()).height());
        auto* label = child<QLabel>(editor, QStringLiteral("Label1_") + QString::number(i));
        // Boxes 9 to 17 form the right-hand column and move with the width. The left-hand column
        // keeps its edges at 240 and 1080 and only its boxes grow.
        if (i > 8) {
            QCOMPARE(label->x(), twips(labelLeft));
            QCOMPARE(box->x(), twips(boxLeft));
        } else {
            QCOMPARE(label->x(), twips(240));
            QCOMPARE(box->x(), twips(1080));
        }
    }
    // The buttons take no part in the rule; Command1 stands for them.
    QCOMPARE(child<QWidget>(editor, "Command1")->geometry(), before.value("Command1"));
}

// The window's title and its state before any click: every box can be typed into.
void TestCustomerEditor::opensAsDesigned() {
    // Built directly, without the registry or a selected customer, so this is the state the
    // constructor alone leaves behind.
    CustomerEditor editor;
    QCOMPARE(editor.windowTitle(), QStringLiteral("Customer Information"));
    for (int i = 0; i < 18; ++i)
        QVERIFY(!editor.box(i)->isReadOnly());
}

QTEST_MAIN(TestCustomerEditor)
#include "tst_customereditor.moc"
