#pragma once

#include "data/Columns.h"

#include <QString>

#include <algorithm>
#include <array>

namespace bv::exchange {

// The fields of a customer that a file can fill: the text columns of the customers' table (data/Columns.h) in
// its column order, each with the header that the customer list shows for it (its export header).
struct CustomerColumn {
    std::string_view column;
    std::string_view header;
};

inline constexpr int kCustomerFieldCount =
    int(std::count_if(columns::kContactInfo.columns.begin(), columns::kContactInfo.columns.end(),
                      [](const columns::Column& c) { return c.isText(); }));

inline constexpr std::array<CustomerColumn, kCustomerFieldCount> kCustomerColumns = [] {
    std::array<CustomerColumn, kCustomerFieldCount> fields{};
    size_t f = 0;
    for (const columns::Column& c : columns::kContactInfo.columns)
        if (c.isText())
            fields[f++] = {c.name, c.header()};
    return fields;
}();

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

// The position of a column among the fields, or -1.
constexpr int fieldOf(std::string_view column) {
    for (size_t f = 0; f < kCustomerColumns.size(); ++f)
        if (kCustomerColumns[f].column == column)
            return int(f);
    return -1;
}

// The readers name the fields by the positions above: each must stand where the description has its column.
static_assert(fieldOf("FirstName") == FirstName && fieldOf("LastName") == LastName && fieldOf("Phone1") == Phone1 &&
                  fieldOf("Phone2") == Phone2 && fieldOf("Phone3") == Phone3 && fieldOf("Phone4") == Phone4 &&
                  fieldOf("Company") == Company && fieldOf("SiteF") == SiteF && fieldOf("Email1f") == Email1f &&
                  fieldOf("Email2f") == Email2f && fieldOf("Address1") == Address1 && fieldOf("Address2") == Address2 &&
                  fieldOf("City") == City && fieldOf("State") == State && fieldOf("ZipCodesF") == ZipCodesF &&
                  fieldOf("Country") == Country && fieldOf("NoteF") == NoteF && fieldOf("Memof") == Memof,
              "a named customer field is not at the place of its column in data/Columns.h");

// The fields of the unique index: a row is the same customer as a stored one when these are equal as the index
// compares them.
inline constexpr std::array<int, columns::kContactInfo.uniqueColumns().size()> kKeyFields = [] {
    std::array<int, columns::kContactInfo.uniqueColumns().size()> fields{};
    size_t i = 0;
    for (std::string_view column : columns::kContactInfo.uniqueColumns())
        fields[i++] = fieldOf(column);
    return fields;
}();
static_assert(std::none_of(kKeyFields.begin(), kKeyFields.end(), [](int f) { return f < 0; }),
              "a column of the unique index is not a customer field");

using CustomerValues = std::array<QString, kCustomerFieldCount>;

inline QString columnName(int field) {
    const std::string_view name = kCustomerColumns[size_t(field)].column;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
inline QString headerName(int field) {
    const std::string_view header = kCustomerColumns[size_t(field)].header;
    return QString::fromLatin1(header.data(), qsizetype(header.size()));
}

} // namespace bv::exchange
