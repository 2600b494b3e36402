#include "customers/FormCustomerInfo.h"
#include "customers/FormCustomers.h"
#include "data/RecordGrid.h"
#include "leads/FormLeads.h"
#include "leads/FormQuickLead.h"
#include "notes/CustomerPicker.h"
#include "notes/FormNoteInfo.h"
#include "notes/FormNotes.h"
#include "shell/Prompt.h"
#include "shell/WindowRegistry.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace bv;
using bv::test::click;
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
    QTest::newRow("combining accents") << QString::fromUtf8("e\u0301 n\u0303 a\u030A");
    QTest::newRow("control characters") << QString::fromUtf8("a\x01"
                                                             "b\x1b[31mc\x7f"
                                                             "d");
    QTest::newRow("placeholder marks") << "? $1 :name @p";
    // A megabyte of writing: words, quotes and a line break now and then, as a pasted document would have.
    QString megabyte;
    while (megabyte.size() < (1 << 20))
        megabyte +=
            QStringLiteral("O'Neil wrote 100% of the \"notes\" on page %1, line after line.\n").arg(megabyte.size());
    QTest::newRow("one megabyte") << megabyte;
}

} // namespace

void TestBadInput::init() {
    m_env = std::make_unique<TestEnvironment>();
}

void TestBadInput::cleanup() {
    WindowRegistry::instance().closeAll();
    m_env.reset();
}

QString TestBadInput::schema() const {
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
    FormCustomerInfo* customer = windows.show<FormCustomerInfo>();
    for (QLineEdit* box : customer->findChildren<QLineEdit*>())
        if (box->objectName().startsWith(QLatin1String("Text1_")))
            box->setText(text);
    click(customer, "Command1");
    QCOMPARE(Prompt::shown(), QStringList{QStringLiteral("Complete")});
    const QStringList customerRow =
        m_env->rows(Statement("select FirstName, LastName, Phone1, Phone2, Phone3, Phone4, Company, SiteF, Email1f, "
                              "Email2f, Address1, Address2, City, State, ZipCodesF, Country, NoteF, Memof "
                              "from ContactInfo"));
    QCOMPARE(customerRow, QStringList{QStringList(18, text).join(QLatin1Char('|'))});

    // Every box of the note editor.
    Prompt::clearShown();
    FormNoteInfo* note = windows.show<FormNoteInfo>();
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
    FormQuickLead* lead = windows.show<FormQuickLead>();
    for (int i = 0; i < 5; ++i) {
        QWidget* box = lead->findChild<QWidget*>(QStringLiteral("Text1_%1").arg(i));
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(text);
        else
            qobject_cast<QPlainTextEdit*>(box)->setPlainText(text);
    }
    click(lead, "Command1");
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
    m_env->execute(Statement("insert into ContactInfo (FirstName, LastName, Phone1, Phone2, Phone3, Phone4, Company, "
                             "SiteF, Email1f, Email2f, Address1, Address2, City, State, ZipCodesF, Country, NoteF, "
                             "Memof) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text)
                       .bind(text));
    m_env->addCustomer(QStringLiteral("Plain"), QStringLiteral("Person"));
    m_env->addNote(0, text, text, text, text);
    m_env->addNote(0, QStringLiteral("plain"));
    m_env->addLead(text, text, text, text, text);
    m_env->addLead(QStringLiteral("plain"));
    const QString before = schema();
    auto& windows = WindowRegistry::instance();

    // Each filter box on its own finds the one record, and only it.
    FormCustomers* customers = windows.show<FormCustomers>();
    QVERIFY(waitForFill(customers->grid()));
    QTest::mouseClick(customers->findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(customers->grid()));
    const QList<QLineEdit*> customerBoxes = customers->findChild<QWidget*>("Frameqqqq")->findChildren<QLineEdit*>();
    QCOMPARE(customerBoxes.size(), 18);
    for (QLineEdit* box : customerBoxes) {
        for (QLineEdit* other : customerBoxes)
            other->clear();
        box->setText(text);
        customers->SearchData2(1);
        QVERIFY(waitForFill(customers->grid()));
        QCOMPARE(customers->grid()->rowCount(), 1);
        QCOMPARE(customers->grid()->text(0, 1), text);
    }

    FormNotes* notes = windows.show<FormNotes>();
    QVERIFY(waitForFill(notes->grid()));
    QTest::mouseClick(notes->findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(notes->grid()));
    for (const char* name : {"Text2", "Text3", "Text4", "Text5"}) {
        for (const char* other : {"Text2", "Text3", "Text4", "Text5"})
            notes->findChild<QLineEdit*>(QLatin1String(other))->clear();
        notes->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
        notes->SearchData2(1);
        QVERIFY(waitForFill(notes->grid()));
        QCOMPARE(notes->grid()->rowCount(), 1);
        QCOMPARE(notes->grid()->text(0, 1), text);
    }

    FormLeads* leads = windows.show<FormLeads>();
    QVERIFY(waitForFill(leads->grid()));
    QTest::mouseClick(leads->findChild<QRadioButton*>("Option2"), Qt::LeftButton);
    QVERIFY(waitForFill(leads->grid()));
    const QStringList leadBoxes{"Text2", "Text4", "Text3", "Text5", "Text7"};
    for (const QString& name : leadBoxes) {
        for (const QString& other : leadBoxes)
            leads->findChild<QLineEdit*>(other)->clear();
        leads->findChild<QLineEdit*>(name)->setText(text);
        leads->SearchData1(1);
        QVERIFY(waitForFill(leads->grid()));
        QCOMPARE(leads->grid()->rowCount(), 1);
        QCOMPARE(leads->grid()->text(0, 1), text);
    }

    QVERIFY2(Prompt::shown().isEmpty(), qPrintable(Prompt::shown().join('\n').left(500)));
    QCOMPARE(schema(), before);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
