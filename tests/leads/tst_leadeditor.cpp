/*
 * Drives the lead editor as a user would, with keys and clicks, and checks the lead table, the
 * list window and the Auto Save entries afterwards. A submit takes the five boxes and, depending
 * on the option chosen, adds a lead or rewrites the one whose ID is in the window's tag; the
 * list's Edit button sets that tag and fills the boxes. After a successful submit the list is
 * opened or refreshed, which happens in the background, so a test waits for the fill before it
 * reads the grid. Each test starts with its own environment. Those about Auto Save also start the
 * main menu, whose option switches it on.
 */
#include "app/MainMenu.h"
#include "data/DateText.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using namespace bv::test;
using LeadQueries::LeadTexts;

// Lets Qt Test carry the five texts as one column of a data table.
Q_DECLARE_METATYPE(LeadTexts)

namespace {

// In the order of LeadTexts and of kLeadColumns, so one index means the same field in all three: 0
// is Name, 3 is Lead, 4 is Status.
const char* const kBoxes[] = {"Text1_0", "Text1_1", "Text1_2", "Text1_3", "Text1_4"};
const QString kLeadColumns = QStringLiteral("Name, Phone, Email, Lead, Status");

LeadEditor* openEditor() {
    return WindowRegistry::instance().show<LeadEditor>();
}

// Types a text into a box key by key; a line break is the Return key of a several-line box.
void type(LeadEditor* editor, int index, const QString& text) {
    QWidget* box = child(editor, kBoxes[index]);
    // Empty parts are kept, so two line breaks in a row give two Return keys.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(box, Qt::Key_Return);
        typeText(box, lines.at(i));
    }
}

void typeAll(LeadEditor* editor, const LeadTexts& texts) {
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        type(editor, i, texts[i]);
}

// Builds the form in which rows() gives a record, its values joined by bars. Five empty texts
// become four bars.
QString joined(const LeadTexts& texts) {
    return QStringList(texts.begin(), texts.end()).join(QLatin1Char('|'));
}

QString autoSaved(int index) {
    // The default tells an entry that was never written from one that was written empty.
    return SettingsStore::instance().read("Brelvane", "AS", QStringLiteral("qqqqText1-%1").arg(index), "<missing>");
}

} // namespace

class TestLeadEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAsDesigned();
    void newWithEmptyBoxes();
    void newStoresTypedTexts_data();
    void newStoresTypedTexts();
    void updateRewritesHandedLead();
    void updateWithoutTag();
    void newAfterEditAddsSecondLead();
    void submitOpensClosedList();
    void submitRefreshesFilteredList();
    void failedSubmitKeepsBoxes_data();
    void failedSubmitKeepsBoxes();
    void updateOfVanishedLead();
    void clearKeepsTagAndChoice();
    void showListButton();
    void autoSaveStoresAndRestores();
    void autoSaveOff();
    void textsStoredExactly();
    void handedTextsShowTheirStart();

private:
    // Starts the main menu and turns Auto Save on with its own option button.
    static bool startWithAutoSaveOn(MainMenu& menu) {
        // Gives false when the menu does not start or the click leaves Auto Save off, so a caller
        // needs one check before it relies on either.
        if (!menu.start())
            return false;
        QTest::mouseClick(menu.findChild<QRadioButton*>("Option1"), Qt::LeftButton);
        return menu.autoSaveOn();
    }
    // Made in init() and destroyed in cleanup(), so each test begins with a database and settings
    // of its own.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestLeadEditor::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestLeadEditor::cleanup() {
    m_env.reset();
}

void TestLeadEditor::newWithEmptyBoxes() {
    LeadEditor* editor = openEditor();
    QVERIFY(!WindowRegistry::instance().find<LeadList>());
    click(editor, "Command1");
    QCOMPARE(m_env->rows(Statement("select " + kLeadColumns + " from QuickLead")), QStringList{"||||"});
    // Empty boxes are written as empty texts, never as nulls.
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead where Name is null or Phone is null or Email "
                                     "is null or Lead is null or Status is null")),
             QStringLiteral("0"));
    // Joining an empty text to the value makes the database hand it over as text, which is then
    // read as an ISO date.
    const QDateTime modified =
        QDateTime::fromString(m_env->scalar(Statement("select Modified || '' from QuickLead")), Qt::ISODate);
    QVERIFY(modified.isValid());
    // Ten minutes either way is enough to tell a fresh stamp from a missing or constant one
    // without depending on the speed of the machine.
    QVERIFY(qAbs(modified.secsTo(QDateTime::currentDateTime())) < 600);
    // Success shows nothing; the list opens showing the new lead.
    QVERIFY(Prompt::shown().isEmpty());
    // find() only looks a window up and opens none, so the submit itself must have opened the
    // list.
    LeadList* list = WindowRegistry::instance().find<LeadList>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 1);
}

void TestLeadEditor::newStoresTypedTexts_data() {
    QTest::addColumn<LeadTexts>("texts");
    // The rows hold what would break a statement or a search put together as plain text: quotes,
    // letters outside ASCII, the wildcards % and _, and pieces of SQL.
    QTest::newRow("quotes") << LeadTexts{"O'Brien", "555 'home'", "o'b@x.ie", "He said \"call me\"", "won't buy"};
    QTest::newRow("accents") << LeadTexts{"Zoë Ångström", "+45 55", "zoë@exämple.dk", "Café crème", "très bien"};
    QTest::newRow("wildcards") << LeadTexts{"100% Sure_Ltd", "5_5", "a%b@x", "50% off_now", "_%"};
    // Only the Lead and Status boxes take several lines, so the line break stands in the fourth
    // text.
    QTest::newRow("statement text") << LeadTexts{"x'); drop table QuickLead; --", ";", "--", "a\nb", "'); --"};
}

void TestLeadEditor::newStoresTypedTexts() {
    QFETCH(LeadTexts, texts);
    LeadEditor* editor = openEditor();
    typeAll(editor, texts);
    // Checked before the submit, so that a fault in the typing is not taken for one in the
    // storing.
    QCOMPARE(editor->fields(), texts);
    click(editor, "Command1");
    QVERIFY(Prompt::shown().isEmpty());
    QCOMPARE(m_env->rows(Statement("select " + kLeadColumns + " from QuickLead")), QStringList{joined(texts)});
    // A successful submit empties the boxes, ready for the next lead.
    QCOMPARE(editor->fields(), LeadTexts{});

    // Each box of the list finds the stored lead by the very text typed.
    LeadList* list = WindowRegistry::instance().find<LeadList>();
    QVERIFY(list);
    QVERIFY(waitForFill(list->grid()));
    QTest::mouseClick(child(list, "Option2"), Qt::LeftButton);
    // In the order of the lead's fields, which is not that of the names: Phone is searched in
    // Text4 and Email in Text3.
    const char* searchBoxes[] = {"Text2", "Text4", "Text3", "Text5", "Text7"};
    for (int i = 0; i < LeadQueries::kFieldCount; ++i) {
        // Only one box may hold a text at a time, or a row could be found through another field.
        for (const char* other : searchBoxes)
            child<QLineEdit>(list, other)->clear();
        // A one-line search box holds the first line of a several-line text.
        child<QLineEdit>(list, searchBoxes[i])->setText(texts[i].section(QLatin1Char('\n'), 0, 0));
        QTest::mouseClick(child(list, "Command5"), Qt::LeftButton);
        QVERIFY(waitForFill(list->grid()));
        // The table holds this one lead, so one row means that the text was found and wildcards in
        // it did no harm.
        QCOMPARE(list->grid()->rowCount(), 1);
        // Column 0 of the grid is the ID, so field i stands in column i + 1.
        QCOMPARE(list->grid()->text(0, i + 1), texts[i]);
    }
}

void TestLeadEditor::updateRewritesHandedLead() {
    const qint64 other = m_env->addLead("Other", "1", "o@x", "keep", "cold");
    const qint64 id = m_env->addLead("O'Brien", "555", "ob@x", "first", "new");
    // An old, fixed stamp on both leads makes it visible later that the update has written a new
    // one.
    m_env->execute(Statement("update QuickLead set Modified = '2001-02-03T04:05:06'"));
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    // The first fill is ascending by ID, so row 1 is the second lead added.
    list->grid()->selectRow(1);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(editor);
    // Option2 makes the submit an update. The list's Edit hands over the record but does not
    // switch the option.
    click(editor, "Option2");
    // Handed texts are shown with the cursor at the start. Without this key the addition would be
    // typed in front of "new".
    QTest::keyClick(child(editor, "Text1_4"), Qt::Key_End, Qt::ControlModifier);
    type(editor, 4, " - 50% 'hot' é");
    click(editor, "Command1");
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join("; ")));
    const QString select = "select " + kLeadColumns + " from QuickLead where ID = ?";
    QCOMPARE(m_env->rows(Statement(select).bind(id)), QStringList{"O'Brien|555|ob@x|first|new - 50% 'hot' é"});
    QVERIFY(m_env->scalar(Statement("select Modified || '' from QuickLead where ID = ?").bind(id)) !=
            QStringLiteral("2001-02-03T04:05:06"));
    // The neighbouring lead has to be untouched, which shows that the update is limited to the ID
    // in the tag.
    QCOMPARE(m_env->rows(Statement(select).bind(other)), QStringList{"Other|1|o@x|keep|cold"});
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead")), QStringLiteral("2"));
    // The boxes are empty, the tag and the choice stay: a second submit writes the empty boxes over it.
    QCOMPARE(editor->fields(), LeadTexts{});
    QCOMPARE(editor->tag(), QString::number(id));
    QVERIFY(child<QRadioButton>(editor, "Option2")->isChecked());
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->text(0, 5), QStringLiteral("new - 50% 'hot' é")); // refreshed, now descending
    click(editor, "Command1");
    QCOMPARE(m_env->rows(Statement(select).bind(id)), QStringList{"||||"});
}

// With "Update" chosen and no record handed over there is nothing to rewrite: the user is told,
// the list opens to choose from, and the typed text stays.
void TestLeadEditor::updateWithoutTag() {
    LeadEditor* editor = openEditor();
    type(editor, 0, "Ann");
    click(editor, "Option2");
    click(editor, "Command1");
    QCOMPARE(Prompt::shown(), QStringList{"A record must be selected to modified"});
    QVERIFY(WindowRegistry::instance().find<LeadList>());
    QVERIFY(WindowRegistry::instance().find<LeadList>()->isVisible());
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead")), QStringLiteral("0"));
    QCOMPARE(editor->field(0), QStringLiteral("Ann"));
}

// The option decides, not the tag. After Edit the editor still stands on "New", so a submit adds a
// copy and leaves the original alone.
void TestLeadEditor::newAfterEditAddsSecondLead() {
    const qint64 id = m_env->addLead("Ann", "555", "a@x", "d", "s");
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    list->grid()->selectRow(0);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(child<QRadioButton>(editor, "Option1")->isChecked());
    click(editor, "Command1");
    // The new lead gets the next ID, and its texts equal those handed over.
    QCOMPARE(m_env->rows(Statement("select ID, " + kLeadColumns + " from QuickLead order by ID")),
             (QStringList{QString::number(id) + "|Ann|555|a@x|d|s", QString::number(id + 1) + "|Ann|555|a@x|d|s"}));
}

void TestLeadEditor::submitOpensClosedList() {
    const qint64 a = m_env->addLead("A");
    const qint64 b = m_env->addLead("B");
    LeadEditor* editor = openEditor();
    type(editor, 0, "C");
    click(editor, "Command1");
    LeadList* list = WindowRegistry::instance().find<LeadList>();
    QVERIFY(list);
    QVERIFY(waitForFill(list->grid()));
    // Its load fills it ascending; the refresh asks for column 1 again, which sorts it descending.
    QCOMPARE(column(list->grid(), 0), (QStringList{QString::number(b + 1), QString::number(b), QString::number(a)}));
}

void TestLeadEditor::submitRefreshesFilteredList() {
    m_env->addLead("Ann");
    m_env->addLead("Bob");
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    QTest::mouseClick(child(list, "Option2"), Qt::LeftButton);
    // Typing does not search yet; the next click does.
    typeText(child(list, "Text2"), "An");
    QTest::mouseClick(child(list, "Command5"), Qt::LeftButton);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(column(list->grid(), 1), QStringList{"Ann"});

    LeadEditor* editor = openEditor();
    // Two submits close together: each one refreshes the list, even within the same second.
    type(editor, 0, "Anna");
    click(editor, "Command1");
    type(editor, 0, "Dan");
    click(editor, "Command1");
    QVERIFY(waitForFill(list->grid()));
    QStringList names = column(list->grid(), 1);
    // Each refresh turns the order round, so the names are sorted before they are compared.
    names.sort();
    // The filter is still in force and finds "An" anywhere in a name, whatever the case: it
    // matches Ann, Anna and the end of Dan, while Bob stays out.
    QCOMPARE(names, (QStringList{"Ann", "Anna", "Dan"}));
    QVERIFY(child(list, "Frame2")->isVisible());
}

void TestLeadEditor::failedSubmitKeepsBoxes_data() {
    QTest::addColumn<bool>("update");
    QTest::newRow("new") << false;
    QTest::newRow("update") << true;
}

void TestLeadEditor::failedSubmitKeepsBoxes() {
    QFETCH(bool, update);
    const qint64 id = m_env->addLead("Ann");
    // After addLead(), which writes to the same table and would be refused as well.
    m_env->refuseWrites("QuickLead", "the lead table is read-only");
    LeadEditor* editor = openEditor();
    if (update) {
        // The tag is set by hand instead of through the list's Edit, so that no list window is
        // open and the check for none further down means something.
        editor->setTag(QString::number(id));
        click(editor, "Option2");
    }
    const LeadTexts texts{"O'Brien", "555", "ob@x", "two\nlines", "hot"};
    typeAll(editor, texts);
    click(editor, "Command1");
    // One report of the failure and nothing else, neither a notice of success nor a second
    // message.
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains("the lead table is read-only"), qPrintable(Prompt::lastShown()));
    QCOMPARE(editor->fields(), texts);
    // The table still holds the first lead as it was, in both modes.
    QCOMPARE(m_env->rows(Statement("select " + kLeadColumns + " from QuickLead")), QStringList{"Ann||||"});
    QVERIFY(!WindowRegistry::instance().find<LeadList>());
    // The window stays usable: once the database takes it, the same submit goes through.
    m_env->allowWrites("QuickLead");
    click(editor, "Command1");
    // The prompts were not cleared, so a count still at 1 shows that the successful submit said
    // nothing.
    QCOMPARE(Prompt::shown().size(), 1);
    // Holds in both modes: "new" adds a second lead of that name, "update" renames the only one.
    // The doubled quote is SQL's way to write one inside a text.
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead where Name = 'O''Brien'")), QStringLiteral("1"));
}

void TestLeadEditor::updateOfVanishedLead() {
    const qint64 id = m_env->addLead("Ann", "555");
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    list->grid()->selectRow(0);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    click(editor, "Option2");
    // A handed text shows from its start; the user goes to its end to add to it.
    QTest::keyClick(child(editor, "Text1_1"), Qt::Key_End);
    type(editor, 1, " ext 7");
    // Another desktop deletes the lead meanwhile.
    m_env->execute(Statement("delete from QuickLead where ID = ?").bind(id));
    click(editor, "Command1");
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains(QStringLiteral("no longer exists")) &&
                 Prompt::lastShown().contains(QStringLiteral("choose \"New\" to add them as a new record")),
             qPrintable(Prompt::lastShown()));
    // An update that changes no row must not be reported as done.
    QVERIFY(!Prompt::shown().contains(Messages::complete()));
    QCOMPARE(editor->fields(), (LeadTexts{"Ann", "555 ext 7", "", "", ""}));
    // Nor may the update turn into an insert by itself; that is left to the user's choice.
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead")), QStringLiteral("0"));
    // Choosing "New" keeps the typed lead after all.
    click(editor, "Option1");
    click(editor, "Command1");
    // The boxes were kept, so the added text is stored without being typed again.
    QCOMPARE(m_env->rows(Statement("select Name, Phone from QuickLead")), QStringList{"Ann|555 ext 7"});
}

void TestLeadEditor::clearKeepsTagAndChoice() {
    LeadEditor* editor = openEditor();
    // No lead with this ID exists. Clearing works on the boxes alone and must neither look the
    // record up nor open the list.
    editor->setTag("7");
    click(editor, "Option2");
    typeAll(editor, LeadTexts{"a", "b", "c", "d", "e"});
    click(editor, "Command2");
    QCOMPARE(editor->fields(), LeadTexts{});
    QCOMPARE(editor->tag(), QStringLiteral("7"));
    QVERIFY(child<QRadioButton>(editor, "Option2")->isChecked());
    QVERIFY(Prompt::shown().isEmpty());
    QVERIFY(!WindowRegistry::instance().find<LeadList>());
}

void TestLeadEditor::showListButton() {
    m_env->addLead("Ann");
    LeadEditor* editor = openEditor();
    click(editor, "Command4");
    LeadList* list = WindowRegistry::instance().find<LeadList>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 1);
}

void TestLeadEditor::autoSaveStoresAndRestores() {
    // The folder is stored before the menu starts, here and in the other tests that start it.
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(startWithAutoSaveOn(menu));

    LeadEditor* editor = openEditor();
    type(editor, 0, "ab");
    type(editor, 3, "x\ny");
    // Written while typing, with no submit or close needed.
    QCOMPARE(autoSaved(0), QStringLiteral("ab"));
    QCOMPARE(autoSaved(3), QStringLiteral("x\ny"));
    // A box that was not touched has no entry at all.
    QCOMPARE(autoSaved(1), QStringLiteral("<missing>"));
    closeWindow(editor);

    editor = openEditor();
    // A new editor fills its boxes from the entries, the line break included.
    QCOMPARE(editor->fields(), (LeadTexts{"ab", "", "", "x\ny", ""}));

    // The list's Edit changes the boxes too, and so the entries.
    const qint64 id = m_env->addLead("O'Brien", "555", "ob@x", "d", "s");
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    list->grid()->selectRow(0);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    QCOMPARE(editor->tag(), QString::number(id));
    // The handed record replaces the typed "ab" in the entry as it did in the box.
    QCOMPARE(autoSaved(0), QStringLiteral("O'Brien"));
    QCOMPARE(autoSaved(4), QStringLiteral("s"));

    click(editor, "Command1");
    // The submit empties the boxes and the entries follow. They are written as empty texts, not
    // removed, or the read would give its default.
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        QCOMPARE(autoSaved(i), QString());
    closeWindow(editor);
    editor = openEditor();
    QCOMPARE(editor->fields(), LeadTexts{});
}

void TestLeadEditor::autoSaveOff() {
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    // An entry left from earlier. With Auto Save off it may be neither shown in the box nor
    // overwritten by what is typed.
    SettingsStore::instance().write("Brelvane", "AS", "qqqqText1-0", "old");
    MainMenu menu;
    QVERIFY(menu.start());
    QVERIFY(!menu.autoSaveOn());
    LeadEditor* editor = openEditor();
    QCOMPARE(editor->field(0), QString());
    type(editor, 0, "new");
    type(editor, 2, "e@x");
    QCOMPARE(autoSaved(0), QStringLiteral("old"));
    QCOMPARE(autoSaved(2), QStringLiteral("<missing>"));
}

void TestLeadEditor::textsStoredExactly() {
    SettingsStore::instance().setOption("DBPath", m_env->databaseFolder());
    MainMenu menu;
    QVERIFY(startWithAutoSaveOn(menu));

    // A lead written on another desktop: line ends of every kind, and no-break spaces.
    const QString description = QStringLiteral("one\r\ntwo\rthree\u00a0end\r\n");
    // A plain text box would give these back changed: it keeps line ends as a bare line feed and
    // returns a no-break space as an ordinary one.
    const QString status = QStringLiteral("hot\u00a0lead\r\nsoon");
    const qint64 id = m_env->addLead(QStringLiteral("Ann\u00a0Lee"), "555", "a@x", description, status);
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    list->grid()->selectRow(0);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(editor);
    // The entry holds the text as it was handed over, not as the box would read it back.
    QCOMPARE(autoSaved(3), description);
    QCOMPARE(autoSaved(4), status);
    // Submitted as an update with no key pressed: what the user did not edit must go back into the
    // database character for character.
    click(editor, "Option2");
    click(editor, "Command1");
    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join("; ")));
    const QString select = "select " + kLeadColumns + " from QuickLead where ID = ?";
    QCOMPARE(m_env->rows(Statement(select).bind(id)),
             QStringList{joined({QStringLiteral("Ann\u00a0Lee"), "555", "a@x", description, status})});

    // Typed no-break spaces stay what they are, in the entries and in the new lead.
    click(editor, "Option1");
    // The boxes are empty after the submit, so this is a text typed from nothing and no part of
    // the handed one remains in it.
    type(editor, 3, QStringLiteral("a\u00a0b\nc"));
    type(editor, 4, QStringLiteral("x\u00a0y"));
    QCOMPARE(autoSaved(3), QStringLiteral("a\u00a0b\nc"));
    QCOMPARE(autoSaved(4), QStringLiteral("x\u00a0y"));
    click(editor, "Command1");
    // With the handed lead's ID excluded, the one other row is the lead just added.
    QCOMPARE(m_env->scalar(Statement("select Lead || '|' || Status from QuickLead where ID <> ?").bind(id)),
             QStringLiteral("a\u00a0b\nc|x\u00a0y"));
}

void TestLeadEditor::handedTextsShowTheirStart() {
    // 300 letters and a 13-character ending, 313 in all, far wider than the boxes, so the start
    // and the end cannot both be in view.
    const QString tail = QString(300, QLatin1Char('x')) + QStringLiteral("5@example.com");
    m_env->addLead("Name " + tail, "Phone " + tail, "Email " + tail, "d", "s");
    LeadList* list = WindowRegistry::instance().show<LeadList>();
    QVERIFY(waitForFill(list->grid()));
    list->grid()->selectRow(0);
    QTest::mouseClick(child(list, "Command2"), Qt::LeftButton);
    LeadEditor* editor = WindowRegistry::instance().find<LeadEditor>();
    QVERIFY(editor);
    // The first three boxes are the one-line ones.
    for (int i = 0; i < 3; ++i) {
        auto* box = child<QLineEdit>(editor, kBoxes[i]);
        QVERIFY(box->text().endsWith(tail));
        QCOMPARE(box->cursorPosition(), 0);
        // Position 0 alone would not prove what is in view. The caret's rectangle in the left
        // quarter of the box shows that it is scrolled to the start.
        QVERIFY(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < box->width() / 4);
    }
}

// The window's title and its state before any click: the lead's text and status take several lines.
void TestLeadEditor::opensAsDesigned() {
    // A fresh editor stands on "New" with an empty tag, so a submit right after opening can only
    // add a lead.
    LeadEditor* editor = openEditor();
    QCOMPARE(editor->windowTitle(), QStringLiteral("Quick Lead - https://www.example.com"));
    // The casts check the kind of each box, and the box's name is the message if one fails.
    for (const char* name : {"Text1_0", "Text1_1", "Text1_2"})
        QVERIFY2(qobject_cast<QLineEdit*>(child(editor, name)), name);
    for (const char* name : {"Text1_3", "Text1_4"})
        QVERIFY2(qobject_cast<QPlainTextEdit*>(child(editor, name)), name);
    QVERIFY(child<QRadioButton>(editor, "Option1")->isChecked());
    QVERIFY(editor->tag().isEmpty());
}

QTEST_MAIN(TestLeadEditor)
#include "tst_leadeditor.moc"
