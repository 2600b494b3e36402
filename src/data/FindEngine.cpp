/*
 * Chooses the quick find's engine from the connection's settings, and pairs the SQL for a record's
 * shown texts with the reader of its rows, which goes by position: the ID first, then the texts in
 * order.
 */
#include "FindEngine.h"

#include "Columns.h"
#include "Connection.h"
#include "FileFind.h"
#include "ServerFind.h"

namespace bv {

std::unique_ptr<FindEngine> FindEngine::of(Connection& connection) {
    if (connection.settings().isServer())
        return std::make_unique<ServerFind>(connection);
    return std::make_unique<FileFind>(connection);
}

QString FindEngine::shownValues(RecordKind kind) {
    const columns::Kind& k = columns::kind(kind);
    QStringList values;
    for (const columns::FoundColumn& found : k.found)
        values << QStringLiteral("r.") + QString::fromLatin1(found.column.data(), qsizetype(found.column.size()));
    // A note shows its customer's name.
    if (!k.foundCustomerCaption.empty())
        values << QStringLiteral("(SELECT trim(coalesce(owner.FirstName, '') || ' ' || coalesce(owner.LastName, '')) "
                                 "FROM ContactInfo owner WHERE owner.ID = r.ContactID)");
    // The customer's name, where a kind shows it, comes last, and is NULL when no customer has
    // that ID.
    return values.join(QStringLiteral(", "));
}

std::vector<FoundRecord> FindEngine::rows(Result result) {
    std::vector<FoundRecord> found;
    for (; !result.eof(); result.moveNext()) {
        FoundRecord record;
        record.id = result.value(0).toLongLong();
        // Column 0 is the ID, so a row of four columns gives three texts.
        for (int i = 1; i < result.fieldCount(); ++i)
            record.texts << result.value(i);
        found.push_back(std::move(record));
    }
    return found;
}

} // namespace bv
