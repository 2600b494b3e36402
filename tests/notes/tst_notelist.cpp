/*
 * Drives the notes window with mouse clicks and typing, then checks what the grid shows and what
 * the database holds. A test first puts its notes and customers into the environment, then
 * openList shows the window and waits for the grid to fill. The helpers click, selectRow and
 * column work on the window that openList stored, so they must come after it. A query lists notes
 * in ascending order at first and reversed when run again, and several expected lists depend on
 * that.
 */
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "notes/CustomerPicker.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"
#include "notes/NoteQueries.h"
#include "settings/Session.h"
#include "support/OuterSize.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using namespace bv::test;

// Qt Test runs init and cleanup around each test and each data row, so every run has an
// environment of its own. The helpers are plain private methods, not slots, and so are not run as
// tests.
class TestNoteList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAsDesigned();
    void opensWithAllNotes();
    void clickOnChosenOptionRunsItsQuery();
    void filterBoxes_data();
    void filterBoxes();
    void filterButtonOnlyInFilterMode();
    void deleteNoteKeepsItsCustomer();
    void editHandsNoteToEditor();
    void editedNoteSavedExactly();
    void editedNoteShowsItsStart();
    void resizeRule_data();
    void resizeRule();

private:
    NoteList* openList();
    void click(const char* name);
    void selectRow(int row);
    QStringList column(int k) const;

    std::unique_ptr<TestEnvironment> m_env;
    // Set by openList and not cleared by cleanup, so each test must call openList before using it.
    NoteList* m_list = nullptr;
};

void TestNoteList::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestNoteList::cleanup() {
    m_env.reset();
}

NoteList* TestNoteList::openList() {
    m_list = WindowRegistry::instance().show<NoteList>();
    // Rows can be read only once the fill has ended. A timeout just gives a warning; the test goes
    // on and its own comparisons decide.
    if (!waitForFill(m_list->grid()))
        qWarning("the list did not finish filling");
    return m_list;
}

// Waits for the grid after the click, because the click may run a query. If the button is not
// found, QVERIFY2 records the failure but returns only from this helper; the calling test carries
// on.
void TestNoteList::click(const char* name) {
    auto* button = m_list->findChild<QAbstractButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
    waitForFill(m_list->grid());
}

// Clicks the middle of the row's Name cell. visualRect gives viewport coordinates, so the click
// goes to the viewport and not to the grid. The row must be in view, as nothing here scrolls to
// it.
void TestNoteList::selectRow(int row) {
    RecordGrid* grid = m_list->grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid->firstSelectedRow(), row);
}

QStringList TestNoteList::column(int k) const {
    QStringList out;
    for (int r = 0; r < m_list->grid()->rowCount(); ++r)
        out.append(m_list->grid()->text(r, k));
    return out;
}

void TestNoteList::opensWithAllNotes() {
    const qint64 a = m_env->addNote(0, "A", "d", "m", "s");
    const qint64 b = m_env->addNote(0, "B");
    openList();
    RecordGrid* grid = m_list->grid();
    QCOMPARE(column(0), (QStringList{QString::number(a), QString::number(b)}));
    QCOMPARE(grid->columnCount(), 6);
    QStringList headers;
    for (int k = 0; k < grid->columnCount(); ++k)
        headers.append(grid->headerText(k));
    QCOMPARE(headers, (QStringList{"ID", "Name", "Description", "Misc", "Source", "Modified"}));
    QCOMPARE(grid->text(0, 1), QStringLiteral("A"));
    QCOMPARE(grid->text(0, 4), QStringLiteral("s"));
}

void TestNoteList::clickOnChosenOptionRunsItsQuery() {
    m_env->addNote(0, "A");
    m_env->addNote(0, "B");
    openList();
    QCOMPARE(column(1), (QStringList{"A", "B"}));
    // "Show All Notes" is already chosen: the click runs the query again, which turns the order round.
    click("Option1");
    QCOMPARE(column(1), (QStringList{"B", "A"}));
    // Changing to the other option starts in ascending order again, and a second click on it
    // reverses that. The four runs give A B, B A, A B and, with C added, C B A.
    click("Option2");
    QCOMPARE(column(1), (QStringList{"A", "B"}));
    // Added while the window is open: its appearance shows that the click reads the database again
    // and does not just turn the shown rows round.
    m_env->addNote(0, "C");
    click("Option2");
    QCOMPARE(column(1), (QStringList{"C", "B", "A"}));
}

void TestNoteList::filterBoxes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    // The end of the value is matched without regard to case: smith finds John Smith and Smith,
    // but not Smithson. Names stand in order of insertion, and filterBoxes reverses them.
    QTest::newRow("name ends with") << "Text2"
                                    << "smith" << QStringList{"John Smith", "Smith"};
    QTest::newRow("name with apostrophe") << "Text2"
                                          << "O'Neil" << QStringList{"Mary O'Neil"};
    QTest::newRow("name of blanks") << "Text2"
                                    << "   " << QStringList{"John Smith", "Smith", "Smithson", "Mary O'Neil"};
    QTest::newRow("description") << "Text3"
                                 << "back" << QStringList{"Smith"};
    QTest::newRow("misc") << "Text4"
                          << "Zoë" << QStringList{"Smithson"};
    QTest::newRow("source") << "Text5"
                            << "Acme" << QStringList{"John Smith", "Mary O'Neil"};
}

void TestNoteList::filterBoxes() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_env->addNote(1, "John Smith", "x", "m", "Acme");
    m_env->addNote(1, "Smith", "call back", "m", "Other");
    m_env->addNote(2, "Smithson", "x", "Chez Zoë", "Big");
    m_env->addNote(3, "Mary O'Neil", "", "", "Big Acme");
    openList();
    // Brings up the frame with the boxes before anything is typed, and runs the filter query once
    // with all boxes empty.
    click("Option2");
    typeText(m_list->findChild<QLineEdit*>(box), text);
    click("Command1");
    // The second run of the filter query lists in descending order.
    std::reverse(names.begin(), names.end());
    QCOMPARE(column(1), names);
}

void TestNoteList::filterButtonOnlyInFilterMode() {
    m_env->addNote(0, "Smith");
    m_env->addNote(0, "Jones");
    openList();
    m_list->findChild<QLineEdit*>("Text2")->setText("Smith");
    click("Command1");
    // Both notes in ascending order show that the button did nothing: the filter would have
    // dropped Jones, and another run of the list query would have put Jones first.
    QCOMPARE(column(1), (QStringList{"Smith", "Jones"}));
    QVERIFY(!m_list->findChild<QGroupBox*>("FrameQQQQ")->isVisible());
}

void TestNoteList::deleteNoteKeepsItsCustomer() {
    const qint64 customer = m_env->addCustomer("Ann", "Lee");
    const qint64 first = m_env->addNote(customer, "First");
    m_env->addNote(customer, "Second");
    openList();
    selectRow(1);
    // The answer must be waiting before the click, because the question comes up while the click
    // is being handled.
    Prompt::queueAnswer(Prompt::Answer::Yes);
    click("Command3");
    QCOMPARE(m_env->rows(Statement("select ID from LeadInfo")), QStringList{QString::number(first)});
    QCOMPARE(m_env->rows(Statement("select ID from ContactInfo")), QStringList{QString::number(customer)});
}

void TestNoteList::editHandsNoteToEditor() {
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    const qint64 first = m_env->addNote(ann, "First 'note'", "line 1\nline 2", "misc", "Ann, Lee,");
    const qint64 second = m_env->addNote(0, "Second", "", "", "-None-");
    openList();

    selectRow(0);
    click("Command4");
    NoteEditor* editor = WindowRegistry::instance().find<NoteEditor>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(QTest::qWaitFor([editor] { return !editor->picker()->isLoading(); }, 30000));
    QCOMPARE(editor->tag(), QString::number(first));
    QCOMPARE(editor->noteText(0), QStringLiteral("First 'note'"));
    QCOMPARE(editor->noteText(1), QStringLiteral("line 1\nline 2"));
    QCOMPARE(editor->noteText(2), QStringLiteral("misc"));
    CustomerPicker* picker = editor->picker();
    // The note's source text has been put in at index 1 as an entry without a number, and it is
    // not chosen.
    QCOMPARE(picker->count(), 3);
    QCOMPARE(picker->itemText(1), QStringLiteral("Ann, Lee,"));
    QCOMPARE(picker->currentIndex(), -1);
    // The mode is left as it was.
    QVERIFY(editor->findChild<QRadioButton*>("Option1")->isChecked());

    selectRow(1);
    click("Command4");
    // The second edit reuses the open editor, whose picker keeps the first note's source entry.
    // The new source goes in at index 1 and pushes the old one to index 2, so the count rises from
    // 3 to 4.
    QCOMPARE(WindowRegistry::instance().find<NoteEditor>(), editor);
    QCOMPARE(editor->tag(), QString::number(second));
    QCOMPARE(editor->noteText(0), QStringLiteral("Second"));
    QCOMPARE(editor->noteText(1), QString());
    QCOMPARE(picker->count(), 4);
    QCOMPARE(picker->itemText(1), QStringLiteral("-None-"));
    QCOMPARE(picker->itemText(2), QStringLiteral("Ann, Lee,"));
    QVERIFY(Prompt::shown().isEmpty());
}

void TestNoteList::editedNoteSavedExactly() {
    const qint64 ann = m_env->addCustomer("Émile", "O'Neil");
    QString description;
    // Each line has 37 characters plus its number, so 600 lines make 23890. Accents, the no-break
    // space, tabs, quotes, percent signs and CR LF ends must all survive the save.
    for (int i = 0; i < 600; ++i)
        description += QStringLiteral("Ligne %1 : « ça marche » \u00a0\t'quoted' %\r\n").arg(i);
    QVERIFY(description.size() > 20000);
    const qint64 id = m_env->addNote(ann, "Émile's note", description, "Misc 'x'", "Émile, O'Neil,");
    openList();
    selectRow(0);
    click("Command4");
    NoteEditor* editor = WindowRegistry::instance().find<NoteEditor>();
    QVERIFY(QTest::qWaitFor([editor] { return !editor->picker()->isLoading(); }, 30000));
    QTest::mouseClick(editor->findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    editor->picker()->setCurrentIndex(1); // the note's own source entry
    QTest::mouseClick(editor->findChild<QPushButton*>("Command1"), Qt::LeftButton);

    QCOMPARE(Prompt::shown(), QStringList{"Complete"});
    // ContactID still names the customer although the chosen entry is only a source text without a
    // number: saving an edit leaves the note's customer alone.
    QCOMPARE(
        m_env->rows(Statement("select LeadName2, LeadNote, LeadSource, ContactID from LeadInfo where ID = ?").bind(id)),
        QStringList{"Émile's note|Misc 'x'|Émile, O'Neil,|" + QString::number(ann)});
    QCOMPARE(m_env->scalar(Statement("select LeadDescription from LeadInfo where ID = ?").bind(id)), description);
    QVERIFY(!m_env->scalar(Statement("select Modified from LeadInfo")).isEmpty());
}

void TestNoteList::editedNoteShowsItsStart() {
    // Over 300 characters, too wide for the box. QLineEdit's setText leaves the cursor at the end,
    // so unless it is moved back the box shows the tail and not the start.
    const QString tail = QString(300, QLatin1Char('x')) + QStringLiteral("5@example.com");
    m_env->addNote(0, "Name " + tail, "Description " + tail, "Misc " + tail, "s");
    openList();
    selectRow(0);
    click("Command4");
    NoteEditor* editor = WindowRegistry::instance().find<NoteEditor>();
    QVERIFY(editor);
    for (const char* name : {"Text2_0", "Text2_2"}) {
        auto* box = editor->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY2(box && box->text().endsWith(tail), name);
        QVERIFY2(box->cursorPosition() == 0, name);
        // The cursor's rectangle in the left quarter of the box shows that the view itself has
        // scrolled back to the start.
        QVERIFY2(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < box->width() / 4, name);
    }
}

// The resize rule's expected places, in twips, for each window size. -1: the grid keeps that dimension.
void TestNoteList::resizeRule_data() {
    // The window's outer size (frame included) and what the rule makes of it, all in twips.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<int>("gridWidth");  // -1: unchanged
    QTest::addColumn<int>("gridHeight"); // -1: unchanged
    QTest::addColumn<int>("frameTop");

    // The grid's width is the window's less 300 and its height the window's less 1000: 7665 - 300
    // = 7365 and 4155 - 1000 = 3155. A hidden frame stays at 2760; a shown one goes to the height
    // less 2000, so 2155 in the next row.
    QTest::newRow("designed size") << QSize(7665, 4155) << false << 7365 << 3155 << 2760;
    QTest::newRow("designed size with filter frame") << QSize(7665, 4155) << true << 7365 << 3155 << 2155;
    QTest::newRow("larger") << QSize(12000, 7500) << false << 11700 << 6500 << 2760;
    QTest::newRow("larger with filter frame") << QSize(12000, 7500) << true << 11700 << 6500 << 5500;
    QTest::newRow("smaller") << QSize(4995, 3000) << true << 4695 << 2000 << 1000;
    // 900 - 1000 is negative, so the grid keeps its height while its width still changes. The
    // frame has no such limit and goes to 900 - 2000 = -1100. The next row does the same for the
    // width, 270 - 300.
    QTest::newRow("lower than 1000") << QSize(6000, 900) << true << 5700 << -1 << -1100;
    QTest::newRow("narrower than 300") << QSize(270, 3000) << false << -1 << 2000 << 2760;
}

void TestNoteList::resizeRule() {
    QFETCH(QSize, size);
    QFETCH(bool, filtered);
    QFETCH(int, gridWidth);
    QFETCH(int, gridHeight);
    QFETCH(int, frameTop);
    Session::instance().fontSizeSetting = 12;
    openList();
    if (filtered)
        click("Option2");
    RecordGrid* grid = m_list->grid();
    auto* frame = m_list->findChild<QGroupBox*>("FrameQQQQ");
    const QSize gridBefore = grid->size();
    QCOMPARE(grid->font().pointSize(), 12);
    // Showing the frame does not move it.
    QCOMPARE(frame->y(), twips(2760));

    // A new value set while the window is open shows that a resize applies the current font
    // setting to the grid.
    Session::instance().fontSizeSetting = 14;
    QVERIFY2(resizeOuter(m_list, size.width(), size.height()), "the platform reports no window frame");
    QCOMPARE(grid->pos(), QPoint(twips(120), twips(480)));
    QCOMPARE(grid->width(), gridWidth < 0 ? gridBefore.width() : twips(gridWidth));
    QCOMPARE(grid->height(), gridHeight < 0 ? gridBefore.height() : twips(gridHeight));
    QCOMPARE(grid->font().pointSize(), 14);
    QCOMPARE(frame->y(), twips(frameTop));
}

// The window's title and its state before any click; where its controls stand is the layout builder's (tst_controls)
// and the resize rule's (resizeRule).
void TestNoteList::opensAsDesigned() {
    openList();
    QCOMPARE(m_list->windowTitle(), QStringLiteral("Notes List"));
    QVERIFY(m_list->findChild<QRadioButton*>("Option1")->isChecked());
    QVERIFY(!m_list->findChild<QGroupBox*>("FrameQQQQ")->isVisible());
    QCOMPARE(m_list->grid()->objectName(), QStringLiteral("ListView1"));
    QCOMPARE(m_list->grid()->parentWidget(), m_list);
    // These controls are children of the filter frame, so hiding or moving the frame takes them
    // all with it.
    for (const char* box : {"Text2", "Text3", "Text4", "Text5", "Command1"})
        QVERIFY2(child(m_list, box)->parentWidget() == m_list->filterFrame(), box);
}

QTEST_MAIN(TestNoteList)
#include "tst_notelist.moc"
