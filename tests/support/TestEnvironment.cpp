#include "TestEnvironment.h"

#include "data/DateText.h"
#include "data/RecordGrid.h"
#include "data/SqliteEngine.h"
#include "shell/Program.h"
#include "shell/Prompt.h"
#include "shell/Session.h"
#include "shell/SettingsStore.h"
#include "shell/WindowRegistry.h"

#include <QTest>
#include <QThreadPool>

namespace bv::test {

TestEnvironment::TestEnvironment(bool createDatabase) {
    SqliteEngine::clearPool();
    WindowRegistry::instance().closeAll();
    SettingsStore::instance().setRoot(m_settings.path());
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), password());
    Session::instance().reset();
    Session::instance().databaseFolder = m_data.path();
    Prompt::setScripted(true);
    Program::resetEnd();
    Program::setEndHandler([](int) {});
    if (createDatabase) {
        Connection c(connectionSettings(true));
        c.open();
    }
}

TestEnvironment::~TestEnvironment() {
    WindowRegistry::instance().closeAll();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SqliteEngine::clearPool();
    SettingsStore::instance().setRoot(QString());
    Session::instance().reset();
    Program::setEndHandler({});
}

QString TestEnvironment::databasePath() const {
    return connectionSettings().databasePath();
}

ConnectionSettings TestEnvironment::connectionSettings(bool createIfMissing) const {
    ConnectionSettings s;
    s.folder = m_data.path();
    s.password = password();
    s.createIfMissing = createIfMissing;
    return s;
}

qint64 TestEnvironment::execute(const Statement& statement) const {
    Connection c = connection();
    c.open();
    return c.execute(statement);
}

QString TestEnvironment::scalar(const Statement& statement) const {
    Connection c = connection();
    c.open();
    Result r = c.query(statement);
    return r.eof() ? QString() : r.value(0);
}

QStringList TestEnvironment::rows(const Statement& statement) const {
    Connection c = connection();
    c.open();
    QStringList out;
    for (Result r = c.query(statement); !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 0; i < r.fieldCount(); ++i)
            fields.append(r.value(i));
        out.append(fields.join(QLatin1Char('|')));
    }
    return out;
}

qint64 TestEnvironment::addCustomer(const QString& first, const QString& last, const QString& phone1,
                                    const QString& email1, const QString& city) const {
    Connection c = connection();
    c.open();
    c.execute(Statement("insert into ContactInfo (FirstName, LastName, Phone1, Email1f, City, Modified) "
                        "values (?, ?, ?, ?, ?, ?)")
                  .bind(first)
                  .bind(last)
                  .bind(phone1)
                  .bind(email1)
                  .bind(city)
                  .bind(DateText::nowStored()));
    return c.lastInsertId();
}

qint64 TestEnvironment::addNote(qint64 contactId, const QString& name, const QString& description, const QString& misc,
                                const QString& source) const {
    Connection c = connection();
    c.open();
    c.execute(Statement("insert into LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, Modified, "
                        "ContactID) values (?, ?, ?, ?, ?, ?)")
                  .bind(name)
                  .bind(description)
                  .bind(misc)
                  .bind(source)
                  .bind(DateText::nowStored())
                  .bind(contactId));
    return c.lastInsertId();
}

qint64 TestEnvironment::addLead(const QString& name, const QString& phone, const QString& email, const QString& lead,
                                const QString& status) const {
    Connection c = connection();
    c.open();
    c.execute(Statement("insert into QuickLead (Name, Phone, Email, Lead, Status, Modified) "
                        "values (?, ?, ?, ?, ?, ?)")
                  .bind(name)
                  .bind(phone)
                  .bind(email)
                  .bind(lead)
                  .bind(status)
                  .bind(DateText::nowStored()));
    return c.lastInsertId();
}

bool waitForFill(RecordGrid* grid, int timeoutMs) {
    if (!grid)
        return false;
    return QTest::qWaitFor([&] { return !grid->isFilling(); }, timeoutMs);
}

} // namespace bv::test
