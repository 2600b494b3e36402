#pragma once

#include <array>
#include <span>
#include <string_view>

namespace bv::columns {

// The program's three tables, described once. Both engines' tables, the server dialect's knowledge of names
// and the quick-find index are made from this description; the customer editor's boxes are checked against it
// when the program is compiled. Adding a column is one line here.

enum class Type {
    Key,       // the record's ID, assigned by the database and never reused
    Text,      // typed text, compared and sorted without regard to case
    Phone,     // text that quick find also indexes as its digits alone
    DateTime,  // the time of the last change, stored as ISO text on the file
    Reference, // the ID of a record of another table, 0 for none
};

struct Column {
    std::string_view name;
    Type type;

    constexpr bool isText() const { return type == Type::Text || type == Type::Phone; }
};

struct Index {
    std::string_view name;
    bool unique;
    std::span<const std::string_view> columns;
};

struct Table {
    std::string_view name;
    std::span<const Column> columns;
    std::span<const Index> indexes;

    constexpr bool has(std::string_view column) const {
        for (const Column& c : columns)
            if (c.name == column)
                return true;
        return false;
    }
};

inline constexpr Column kContactInfoColumns[] = {
    {"ID", Type::Key},        {"FirstName", Type::Text}, {"LastName", Type::Text}, {"Phone1", Type::Phone},
    {"Phone2", Type::Phone},  {"Phone3", Type::Phone},   {"Phone4", Type::Phone},  {"Company", Type::Text},
    {"SiteF", Type::Text},    {"Email1f", Type::Text},   {"Email2f", Type::Text},  {"Address1", Type::Text},
    {"Address2", Type::Text}, {"City", Type::Text},      {"State", Type::Text},    {"ZipCodesF", Type::Text},
    {"Country", Type::Text},  {"NoteF", Type::Text},     {"Memof", Type::Text},    {"Modified", Type::DateTime},
};
// A customer is the same customer when these four are, compared without regard to case.
inline constexpr std::string_view kContactInfoUniqueColumns[] = {"FirstName", "LastName", "Phone1", "Email1f"};
inline constexpr Index kContactInfoIndexes[] = {{"ContactInfoUnique", true, kContactInfoUniqueColumns}};

inline constexpr Column kLeadInfoColumns[] = {
    {"ID", Type::Key},          {"LeadName2", Type::Text},    {"LeadDescription", Type::Text}, {"LeadNote", Type::Text},
    {"LeadSource", Type::Text}, {"Modified", Type::DateTime}, {"ContactID", Type::Reference},
};
// The customer list joins every customer to its notes.
inline constexpr std::string_view kLeadInfoContactColumns[] = {"ContactID"};
inline constexpr Index kLeadInfoIndexes[] = {{"LeadInfoContact", false, kLeadInfoContactColumns}};

inline constexpr Column kQuickLeadColumns[] = {
    {"ID", Type::Key},    {"Name", Type::Text},   {"Phone", Type::Phone},       {"Email", Type::Text},
    {"Lead", Type::Text}, {"Status", Type::Text}, {"Modified", Type::DateTime},
};

inline constexpr Table kContactInfo{"ContactInfo", kContactInfoColumns, kContactInfoIndexes};
inline constexpr Table kLeadInfo{"LeadInfo", kLeadInfoColumns, kLeadInfoIndexes};
inline constexpr Table kQuickLead{"QuickLead", kQuickLeadColumns, {}};

// In the order the tables are created: customers, notes, quick leads.
inline constexpr std::array<const Table*, 3> kTables{&kContactInfo, &kLeadInfo, &kQuickLead};

// The program's table of this name, or null: a name read from a database is checked here before it reaches SQL.
constexpr const Table* tableNamed(std::string_view name) {
    for (const Table* table : kTables)
        if (table->name == name)
            return table;
    return nullptr;
}

} // namespace bv::columns
