#include "CustomerQueries.h"

#include <QStringList>

namespace bv::customers {
namespace {

// The editor's boxes in the order of one statement's positions.
template <class Position> std::array<const EditorBox*, kEditorBoxCount> orderedBy(Position position) {
    std::array<const EditorBox*, kEditorBoxCount> ordered{};
    for (const EditorBox& box : kEditorBoxes)
        ordered[size_t(position(box) - 1)] = &box;
    return ordered;
}

constexpr bool positionsComplete(int EditorBox::*position) {
    for (int p = 1; p <= kEditorBoxCount; ++p) {
        int found = 0;
        for (const EditorBox& box : kEditorBoxes)
            found += box.*position == p ? 1 : 0;
        if (found != 1)
            return false;
    }
    return true;
}
static_assert(positionsComplete(&EditorBox::insertPosition), "each insert position belongs to one box");
static_assert(positionsComplete(&EditorBox::updatePosition), "each update position belongs to one box");

} // namespace

Statement allCustomers(bool showNotes) {
    if (!showNotes) {
        return Statement(QStringLiteral(
            "select   "
            " id, FirstName as 'First Name', LastName as 'Last Name', Phone1 as 'Phone 1', "
            " Phone2 as 'Phone 2', Phone3 as 'Fax Line', Phone4 as 'Mobile #', "
            " Company,  SiteF as 'Web Site', Email1f as 'Email 1', Email2f as 'Email 2',  Address1, Address2, "
            "City, State, ZipCodesF as 'Zip Code', Country, NoteF as 'Note', Memof as 'Memo', Modified as 'Date' "
            " from ContactInfo  "));
    }
    return Statement(QStringLiteral(
        "select  "
        " a.id, a.FirstName as 'First Name', a.LastName as 'Last Name', a.Phone1 as 'Phone 1', "
        " a.Phone2 as 'Phone 2', a.Phone3 as 'Fax Line', a.Phone4 as 'Mobile #', "
        " a.Company,  a.SiteF as 'Web Site', a.Email1f as 'Email 1', a.Email2f as 'Email 2',  a.Address1, "
        "a.Address2, a.City, a.State, a.ZipCodesF as 'Zip Code', a.Country, a.NoteF as 'Note', a.Memof as 'Memo', "
        "a.Modified as 'Date', b.LEadName2 as 'Note Name', b.LeadDescription as 'Note Description', b.LeadNote as "
        "'Misc Information' "
        " from ContactInfo as a left outer join LeadInfo as b on a.id = b.contactid "));
}

Statement filteredCustomers(bool showNotes, const BoxTexts& texts) {
    Statement s(showNotes ? QStringLiteral("select distinct  * from ContactInfo as a left outer join LeadInfo as b on "
                                           "a.id = b.contactid ")
                          : QStringLiteral("select distinct * from ContactInfo "));
    s.append(QStringLiteral(" where 1=1 "));
    for (const FilterBox& box : kFilterBoxes) {
        const QString& text = texts[size_t(box.index)];
        if (text.isEmpty())
            continue;
        // Typed % and _ keep their wildcard meaning, as users of the list know them.
        s.append(QLatin1String(box.condition),
                 box.match == Match::Contains ? QLatin1Char('%') + text + QLatin1Char('%') : text);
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
    const auto ordered = orderedBy([](const EditorBox& b) { return b.insertPosition; });
    QStringList columns;
    for (const EditorBox* box : ordered)
        columns.append(QLatin1String(box->insertName));
    columns.append(QStringLiteral("[Modified]"));
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), columns.size());

    Statement s(QStringLiteral("insert into ContactInfo (") + columns.join(QLatin1Char(',')) + QStringLiteral(") ") +
                QStringLiteral(" values (") + placeholders.join(QLatin1Char(',')) + QStringLiteral(")"));
    for (const EditorBox* box : ordered)
        s.bind(texts[size_t(box->index)]);
    s.bind(modified);
    return s;
}

Statement updateCustomer(const BoxTexts& texts, qint64 id) {
    Statement s(QStringLiteral("update ContactInfo set "));
    for (const EditorBox* box : orderedBy([](const EditorBox& b) { return b.updatePosition; }))
        s.append(QLatin1String(box->assignment) + QLatin1Char('?'), texts[size_t(box->index)]);
    s.append(QStringLiteral(" where id = ?"));
    s.bind(id);
    return s;
}

Statement deleteCustomer(qint64 id) {
    return Statement("delete from contactinfo where id = ?").bind(id);
}

Statement deleteCustomerNotes(qint64 id) {
    return Statement("delete from leadinfo where contactid = ?").bind(id);
}

} // namespace bv::customers
