#pragma once

#include "CustomerFields.h"
#include "data/Statement.h"
#include "kit/ListQuery.h"

#include <QString>

#include <array>

namespace bv::customers {

// Texts of the Text1 boxes of the customer list's filter panel or of the customer editor, by box index.
using BoxTexts = std::array<QString, kBoxIndexCount>;

// The customer list's statements come without their sort clause: the list appends the one of its own
// remembered sort column.

// The list's two query procedures: all customers (its Date column widened) and the filtered ones.
inline constexpr ListQuery kAllCustomersQuery{"FormCustomers.SearchData", "Date"};
inline constexpr ListQuery kFilteredCustomersQuery{"FormCustomers.SearchData2", ""};

// The list's Delete: the customer's row alone, its notes stay (the editor's Delete removes both).
Statement deleteListedCustomer(qint64 id);

// Every customer, with the alias captions that become the list's headers; with notes, one row per note.
Statement allCustomers(bool showNotes);

// The customers matching the filter panel: one condition for each box that holds any text at all (a lone
// blank is a condition), all of them at once.
Statement filteredCustomers(bool showNotes, const BoxTexts& texts);

// The customer editor's statements.
Statement customerById(qint64 id);
// modified is the stored date and time text of the new row.
Statement insertCustomer(const BoxTexts& texts, const QString& modified);
// Leaves Modified as it was: it keeps the date and time of the insert.
Statement updateCustomer(const BoxTexts& texts, qint64 id);
Statement deleteCustomer(qint64 id);
Statement deleteCustomerNotes(qint64 id);

} // namespace bv::customers
