#pragma once

#include "data/Statement.h"
#include "kit/ListQuery.h"

#include <QString>

#include <array>

namespace bv::LeadQueries {

// A quick lead's five texts in the order of the QuickLead columns after ID: Name, Phone, Email, Lead (the
// description) and Status. The editor's boxes Text1(0) to Text1(4) and the list's search conditions both
// follow this order.
inline constexpr int kFieldCount = 5;
using LeadTexts = std::array<QString, kFieldCount>;

// The column that each search box looks in, in the order the conditions are appended.
inline constexpr std::array<const char*, kFieldCount> kSearchColumns = {"[Name]", "phone", "email", "lead", "Status"};

// The list's one query procedure, for both of its modes; it widens the Modified column.
inline constexpr ListQuery kLeadsQuery{"FormLeads.SearchData1", "Modified"};

// Every lead, or with filter set the leads whose columns contain each non-empty search text. A text is taken
// as typed: a text of blanks is a condition too, and a typed % or _ is the wildcard. The caller appends the
// sort order.
Statement select(bool filter, const LeadTexts& searchTexts);

// One search condition: " and <column> Like ?" with "%" + text + "%" bound.
void appendCondition(Statement& statement, const char* column, const QString& text);

Statement insert(const LeadTexts& texts, const QString& modified);
Statement update(const LeadTexts& texts, const QString& modified, qint64 id);

Statement deleteLead(qint64 id);

} // namespace bv::LeadQueries
