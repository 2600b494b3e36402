/*
 * Checks that open record lists follow the announcements made through RecordChanges. A test writes
 * records straight into the test database, where the list cannot notice them, then announces a
 * kind and compares the row count of the list's grid. Fills finish later than the call that starts
 * them, so a count is read only after waiting for the grid or after making sure that no fill is
 * running.
 */
#include "kit/RecordChanges.h"
#include "kit/RecordGrid.h"
#include "kit/RecordList.h"
#include "kit/WindowRegistry.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <memory>

using namespace bv;
using namespace bv::test;

// Lets RecordKind travel through the test data table as a column type. It has to stand outside any
// namespace and before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(bv::RecordKind)

namespace {

// Supplies the data rows and also the "other" kinds to announce. A new kind has to be added here,
// in kindName() and in addRecord(), whose last branch treats whatever is left as a lead.
const RecordKind kKinds[] = {RecordKind::Customer, RecordKind::Note, RecordKind::Lead};

const char* kindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::Customer:
        return "customer";
    case RecordKind::Note:
        return "note";
    case RecordKind::Lead:
        return "lead";
    }
    return "";
}

} // namespace

// Whatever writes records outside the lists announces it; each open list runs its query again on its own kind.
class TestRecordChanges : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ownKindRefreshesTheList_data();
    void ownKindRefreshesTheList();
    void otherKindsLeaveTheListAlone_data();
    void otherKindsLeaveTheListAlone();

private:
    void addRecord(RecordKind kind);
    RecordList* openList(RecordKind kind) const;

    std::unique_ptr<TestEnvironment> m_env;
    // Not reset by init(), so the names go on rising through all tests and never repeat: "Name 1",
    // "Name 2" and so on.
    int m_added = 0;
};

void TestRecordChanges::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestRecordChanges::cleanup() {
    m_env.reset();
}

// Each record of its own name: customers must differ in their names.
void TestRecordChanges::addRecord(RecordKind kind) {
    const QString name = QStringLiteral("Name ") + QString::number(++m_added);
    if (kind == RecordKind::Customer)
        m_env->addCustomer(name, QStringLiteral("Lee"));
    else if (kind == RecordKind::Note)
        m_env->addNote(0, name);
    else
        m_env->addLead(name);
}

// Gives null both when the registry's window is not a RecordList and when its first fill does not
// finish, so callers must check the result before using the grid.
RecordList* TestRecordChanges::openList(RecordKind kind) const {
    auto* list = qobject_cast<RecordList*>(WindowRegistry::instance().show(kind, WindowRole::List));
    if (list && !waitForFill(list->grid()))
        return nullptr;
    return list;
}

void TestRecordChanges::ownKindRefreshesTheList_data() {
    QTest::addColumn<RecordKind>("kind");
    for (RecordKind kind : kKinds)
        QTest::newRow(kindName(kind)) << kind;
}

void TestRecordChanges::ownKindRefreshesTheList() {
    QFETCH(RecordKind, kind);
    addRecord(kind);
    RecordList* list = openList(kind);
    QVERIFY(list);
    QCOMPARE(list->grid()->rowCount(), 1);
    // Writing the record alone does not touch the list; the announcement that follows is what
    // makes it query again and go from 1 row to 2.
    addRecord(kind);
    RecordChanges::instance().announce(kind);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 2);
    // A second change within the same second refreshes as well.
    addRecord(kind);
    RecordChanges::instance().announce(kind);
    QVERIFY(waitForFill(list->grid()));
    QCOMPARE(list->grid()->rowCount(), 3);
}

void TestRecordChanges::otherKindsLeaveTheListAlone_data() {
    ownKindRefreshesTheList_data();
}

void TestRecordChanges::otherKindsLeaveTheListAlone() {
    QFETCH(RecordKind, kind);
    addRecord(kind);
    RecordList* list = openList(kind);
    QVERIFY(list);
    // This record is in the database but not yet in the list. A wrongly triggered refresh would
    // bring the count to 2, which is what makes the final 1 meaningful.
    addRecord(kind);
    for (RecordKind other : kKinds)
        if (other != kind)
            RecordChanges::instance().announce(other);
    // Checked before the count, because a refresh that had just begun could still show the old
    // single row.
    QVERIFY(!list->grid()->isFilling());
    QCOMPARE(list->grid()->rowCount(), 1);
}

QTEST_MAIN(TestRecordChanges)
#include "tst_recordchanges.moc"
