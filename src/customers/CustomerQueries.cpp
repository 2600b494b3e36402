/*
 * Builds the SQL of the customer list and the customer editor; nothing is run here. Column names
 * come from the column descriptions and the box tables, while typed texts and IDs are bound to
 * question marks, so the order of binding has to follow the order of the marks. The editor's
 * statements find each column's text through boxOf, and the list's filter goes through
 * kFilterBoxes.
 */
#include "CustomerQueries.h"

#include <QStringList>

namespace bv::customers {
namespace {

QLatin1String latin1(std::string_view text) {
    // No copy is made: the result points into the characters of text, which must outlive it.
    return QLatin1String(text.data(), qsizetype(text.size()));
}

// A column as the list selects it: under its list header when that is not its name.
QString listed(const QString& prefix, const columns::Column& column, std::string_view header) {
    QString item = prefix + latin1(column.name);
    // A column FirstName with the header First Name gives FirstName as 'First Name'; equal names
    // need no alias.
    if (header != column.name)
        item += QStringLiteral(" as '") + latin1(header) + QLatin1Char('\'');
    return item;
}

// The editor's box of a column.
const EditorBox& boxOf(const columns::Column& column) {
    for (const EditorBox& box : kEditorBoxes)
        if (column.name == box.column)
            return box;
    // Holds for text columns only, so callers must skip the others first.
    Q_UNREACHABLE(); // every text column has its box (CustomerFields.h)
}

} // namespace

Statement allCustomers(bool showNotes) {
    // The ID and every column of the customer, each under its list header; with notes, the notes' columns that
    // the customer list shows.
    const QString prefix = showNotes ? QStringLiteral("a.") : QString();
    QStringList items;
    for (const columns::Column& column : columns::kContactInfo.columns)
        items << (column.type == columns::Type::Key ? prefix + QStringLiteral("id")
                                                    : listed(prefix, column, column.header()));
    if (!showNotes)
        return Statement(QStringLiteral("select ") + items.join(QStringLiteral(", ")) +
                         QStringLiteral(" from ContactInfo  "));
    for (const columns::Column& column : columns::kLeadInfo.columns)
        if (!column.customerListCaption.empty())
            items << listed(QStringLiteral("b."), column, column.customerListCaption);
    // The outer join keeps customers without notes, in one row with empty note columns; a customer
    // with three notes gets three rows.
    return Statement(QStringLiteral("select ") + items.join(QStringLiteral(", ")) +
                     QStringLiteral(" from ContactInfo as a left outer join LeadInfo as b on a.id = b.contactid "));
}

Statement filteredCustomers(bool showNotes, const BoxTexts& texts) {
    Statement s(showNotes ? QStringLiteral("select distinct  * from ContactInfo as a left outer join LeadInfo as b on "
                                           "a.id = b.contactid ")
                          : QStringLiteral("select distinct * from ContactInfo "));
    // Always true, so each condition can begin with "and", and a panel with no text still gives a
    // valid statement that finds every customer.
    s.append(QStringLiteral(" where 1=1 "));
    for (const FilterBox& box : kFilterBoxes) {
        const QString& text = texts[size_t(box.index)];
        if (text.isEmpty())
            continue;
        // Typed % and _ keep their wildcard meaning, as users of the list know them.
        const QString condition = QStringLiteral(" and [%1] ").arg(QLatin1String(box.column)) +
                                  (box.match == Match::Contains ? QStringLiteral("like ?") : QStringLiteral("= ?"));
        // Par in the City box adds [City] like ? bound to %Par%; the zip code box compares with
        // the text exactly as typed.
        s.append(condition, box.match == Match::Contains ? QLatin1Char('%') + text + QLatin1Char('%') : text);
    }
    return s;
}

Statement deleteListedCustomer(qint64 id) {
    return Statement("delete from ContactInfo where id = ?").bind(id);
}

Statement customerById(qint64 id) {
    return Statement("select * from ContactInfo  where ID = ?").bind(id);
}

Statement insertCustomer(const BoxTexts& texts, const QString& modified) {
    QStringList names;
    QStringList placeholders;
    Statement s;
    for (const columns::Column& column : columns::kContactInfo.columns) {
        if (!column.isText())
            continue;
        names << QLatin1Char('[') + latin1(column.name) + QLatin1Char(']');
        s.bind(texts[size_t(boxOf(column).index)]);
    }
    // Modified has no box, so it is named and bound after the loop, keeping names and values in
    // step.
    names << QStringLiteral("[Modified]");
    s.bind(modified);
    // One mark for each name, counted only now that the list is complete.
    placeholders.fill(QStringLiteral("?"), names.size());
    s.sql = QStringLiteral("insert into ContactInfo (") + names.join(QLatin1Char(',')) + QStringLiteral(") ") +
            QStringLiteral(" values (") + placeholders.join(QLatin1Char(',')) + QStringLiteral(")");
    return s;
}

Statement updateCustomer(const BoxTexts& texts, qint64 id) {
    Statement s(QStringLiteral("update ContactInfo set "));
    // Empty before the first column, so that no comma follows "set".
    QString separator;
    for (const columns::Column& column : columns::kContactInfo.columns) {
        if (!column.isText())
            continue;
        s.append(separator + QLatin1Char('[') + latin1(column.name) + QStringLiteral("] = ?"),
                 texts[size_t(boxOf(column).index)]);
        separator = QStringLiteral(", ");
    }
    s.append(QStringLiteral(" where id = ?"));
    // Bound last because its mark stands after those of all the columns.
    s.bind(id);
    return s;
}

Statement deleteCustomer(qint64 id) {
    return Statement("delete from contactinfo where id = ?").bind(id);
}

Statement deleteCustomerNotes(qint64 id) {
    // Matches by the customer's ID, so one run removes all of the notes; the editor runs it in one
    // transaction with deleteCustomer.
    return Statement("delete from leadinfo where contactid = ?").bind(id);
}

} // namespace bv::customers
