#pragma once

#include <QString>

#include <array>

namespace bv::exchange {

// The eighteen fields of a customer that a file can fill, in the table's column order after ID: the column,
// and the header that the customer list shows for it (its export header).
struct CustomerColumn {
    const char* column;
    const char* header;
};

inline constexpr int kCustomerFieldCount = 18;

inline constexpr std::array<CustomerColumn, kCustomerFieldCount> kCustomerColumns{{
    {"FirstName", "First Name"},
    {"LastName", "Last Name"},
    {"Phone1", "Phone 1"},
    {"Phone2", "Phone 2"},
    {"Phone3", "Fax Line"},
    {"Phone4", "Mobile #"},
    {"Company", "Company"},
    {"SiteF", "Web Site"},
    {"Email1f", "Email 1"},
    {"Email2f", "Email 2"},
    {"Address1", "Address1"},
    {"Address2", "Address2"},
    {"City", "City"},
    {"State", "State"},
    {"ZipCodesF", "Zip Code"},
    {"Country", "Country"},
    {"NoteF", "Note"},
    {"Memof", "Memo"},
}};

// Field positions that the readers and the importer name.
enum CustomerField {
    FirstName,
    LastName,
    Phone1,
    Phone2,
    Phone3,
    Phone4,
    Company,
    SiteF,
    Email1f,
    Email2f,
    Address1,
    Address2,
    City,
    State,
    ZipCodesF,
    Country,
    NoteF,
    Memof
};

// The four fields of the unique index: a row is the same customer as a stored one when these four are equal
// as the index compares them.
inline constexpr std::array<int, 4> kKeyFields{FirstName, LastName, Phone1, Email1f};

using CustomerValues = std::array<QString, kCustomerFieldCount>;

inline QString columnName(int field) {
    return QLatin1String(kCustomerColumns[size_t(field)].column);
}
inline QString headerName(int field) {
    return QLatin1String(kCustomerColumns[size_t(field)].header);
}

} // namespace bv::exchange
