/*
 * Builds the statements for the QuickLead table without running them. Values are bound to question
 * marks in the order these appear in the SQL, so a change to a column list needs the same change
 * in the bind chain.
 */
#include "LeadQueries.h"

namespace bv::LeadQueries {

Statement select(bool filter, const LeadTexts& searchTexts) {
    // The condition that always holds lets each search condition start with " and ". With only the
    // name "ann" given, " and [Name] Like ?" follows and "%ann%" is bound.
    Statement statement("select * from quicklead where 1 = 1 ");
    if (filter) {
        for (int i = 0; i < kFieldCount; ++i) {
            if (!searchTexts[i].isEmpty())
                appendCondition(statement, kSearchColumns[i], searchTexts[i]);
        }
    }
    return statement;
}

// The column becomes part of the SQL text itself, so it must be a fixed name such as those in
// kSearchColumns; only the text is bound.
void appendCondition(Statement& statement, const char* column, const QString& text) {
    statement.append(QStringLiteral(" and ") + QLatin1String(column) + QStringLiteral(" Like ?"),
                     QLatin1Char('%') + text + QLatin1Char('%'));
}

Statement deleteLead(qint64 id) {
    return Statement("delete from QuickLead where id = ?").bind(id);
}

Statement insert(const LeadTexts& texts, const QString& modified) {
    // Modified stands between Lead and Status in the column list, as it does among the values.
    return Statement("insert into QuickLead ([Name],[Phone],[Email],[Lead],[Modified],[Status]) "
                     " values (?,?,?,?,?,?)")
        .bind(texts[0])
        .bind(texts[1])
        .bind(texts[2])
        .bind(texts[3])
        .bind(modified)
        .bind(texts[4]);
}

Statement update(const LeadTexts& texts, const QString& modified, qint64 id) {
    return Statement("update QuickLead set [Name] = ?, [Phone] = ?, [Email] = ?, [Lead] = ?, Modified = ?, "
                     "Status = ? where id = ?")
        .bind(texts[0])
        .bind(texts[1])
        .bind(texts[2])
        .bind(texts[3])
        .bind(modified)
        .bind(texts[4])
        .bind(id);
}

} // namespace bv::LeadQueries
