#pragma once

#include "RecordKind.h"

#include <array>
#include <span>
#include <string_view>

namespace bv::columns {

// The program's three tables and the kinds of record they hold, described once: the columns with their types
// and the captions that the windows and the exports show for them, the unique index, and what the quick find
// indexes and shows of each kind. Both engines' tables, the server dialect's knowledge of names, the quick-find
// index and its searches, the columns and labels of the customer editor and filter panel, the headers of the
// customer list and export and the fields of an import are made from this description. Adding a customer column
// is its line here and its box in the customer editor.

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
    // The label of its box in the record's editor and filter panel.
    std::string_view editorCaption = {};
    // The header of its column in the record's list and export; empty when the header is the name itself.
    std::string_view listCaption = {};
    // The header of a note's column in the customer list that shows each customer's notes; empty when that
    // list does not show it.
    std::string_view customerListCaption = {};

    constexpr bool isText() const { return type == Type::Text || type == Type::Phone; }
    constexpr std::string_view header() const { return listCaption.empty() ? name : listCaption; }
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

    // The place of the column of that name among the columns, or -1.
    constexpr int position(std::string_view column) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == column)
                return int(i);
        return -1;
    }
    constexpr bool has(std::string_view column) const { return position(column) >= 0; }
    // The column of that name, which the table must have.
    constexpr const Column& column(std::string_view name) const { return columns[size_t(position(name))]; }
    // The columns that make a record the same record as another, or none.
    constexpr std::span<const std::string_view> uniqueColumns() const {
        for (const Index& index : indexes)
            if (index.unique)
                return index.columns;
        return {};
    }
};

inline constexpr Column kContactInfoColumns[] = {
    {"ID", Type::Key},
    {"FirstName", Type::Text, "First Name", "First Name"},
    {"LastName", Type::Text, "Last Name", "Last Name"},
    {"Phone1", Type::Phone, "Phone 1", "Phone 1"},
    {"Phone2", Type::Phone, "Phone 2", "Phone 2"},
    {"Phone3", Type::Phone, "Fax Line", "Fax Line"},
    {"Phone4", Type::Phone, "Mobile #", "Mobile #"},
    {"Company", Type::Text, "Company"},
    {"SiteF", Type::Text, "Web Site", "Web Site"},
    {"Email1f", Type::Text, "Email 1", "Email 1"},
    {"Email2f", Type::Text, "Email 2", "Email 2"},
    {"Address1", Type::Text, "Address 1"},
    {"Address2", Type::Text, "Address 2"},
    {"City", Type::Text, "City"},
    {"State", Type::Text, "State"},
    {"ZipCodesF", Type::Text, "Zipcode", "Zip Code"},
    {"Country", Type::Text, "Country"},
    {"NoteF", Type::Text, "Note", "Note"},
    {"Memof", Type::Text, "Memo", "Memo"},
    {"Modified", Type::DateTime, {}, "Date"},
};
// A customer is the same customer when these four are, compared without regard to case.
inline constexpr std::string_view kContactInfoUniqueColumns[] = {"FirstName", "LastName", "Phone1", "Email1f"};
inline constexpr Index kContactInfoIndexes[] = {{"ContactInfoUnique", true, kContactInfoUniqueColumns}};

inline constexpr Column kLeadInfoColumns[] = {
    {"ID", Type::Key},
    {"LeadName2", Type::Text, {}, "Name", "Note Name"},
    {"LeadDescription", Type::Text, {}, "Description", "Note Description"},
    {"LeadNote", Type::Text, {}, "Misc", "Misc Information"},
    {"LeadSource", Type::Text, {}, "Source"},
    {"Modified", Type::DateTime},
    {"ContactID", Type::Reference},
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

// A column that a quick find shows of a found record, with its caption: the column's list header unless given.
struct FoundColumn {
    std::string_view column;
    std::string_view caption = {};
};

// A kind of record: its table and its part in the quick find.
struct Kind {
    RecordKind kind;
    const Table* table;
    // The file's trigram table of the kind, and the name of the server's trigram index of the kind's texts.
    std::string_view findIndex;
    // The start of the names of the file's triggers that note the kind's changed records.
    std::string_view findTriggers;
    // What a quick find shows of a found record, in this order.
    std::span<const FoundColumn> found;
    // The caption of a found note's customer name, shown after the note's own columns; empty for other kinds.
    std::string_view foundCustomerCaption = {};
};

inline constexpr FoundColumn kFoundCustomer[] = {{"FirstName"}, {"LastName"}, {"Company"},
                                                 {"Phone1"},    {"Email1f"},  {"City"}};
inline constexpr FoundColumn kFoundNote[] = {{"LeadName2"}, {"LeadDescription"}, {"LeadNote"}, {"LeadSource"}};
inline constexpr FoundColumn kFoundLead[] = {{"Name"}, {"Phone"}, {"Email"}, {"Lead", "Description"}, {"Status"}};

// In the order of RecordKind.
inline constexpr std::array<Kind, kRecordKindCount> kKinds{{
    {RecordKind::Customer, &kContactInfo, "FindContacts", "FindContact", kFoundCustomer},
    {RecordKind::Note, &kLeadInfo, "FindNotes", "FindNote", kFoundNote, "Customer"},
    {RecordKind::Lead, &kQuickLead, "FindLeads", "FindLead", kFoundLead},
}};
// The server's trigram index of the customers' names, through which a note is found by its customer's name.
inline constexpr std::string_view kFindCustomerNamesIndex = "FindCustomerNames";

constexpr const Kind& kind(RecordKind kind) {
    return kKinds[size_t(kind)];
}
constexpr const Table& table(RecordKind kind) {
    return *kKinds[size_t(kind)].table;
}

// The caption of a column of a found record.
constexpr std::string_view caption(const Kind& kind, const FoundColumn& found) {
    return found.caption.empty() ? kind.table->column(found.column).header() : found.caption;
}

// The description holds together: every kind in its place, and every column that a kind shows or an index
// names is a column of its table.
constexpr bool describedConsistently() {
    for (size_t k = 0; k < kKinds.size(); ++k) {
        const Kind& kind = kKinds[k];
        if (size_t(kind.kind) != k || kTables[k]->name != kind.table->name)
            return false;
        for (const FoundColumn& found : kind.found)
            if (!kind.table->has(found.column))
                return false;
        for (const Index& index : kind.table->indexes)
            for (std::string_view column : index.columns)
                if (!kind.table->has(column))
                    return false;
    }
    return true;
}
static_assert(describedConsistently(), "a kind is out of place, or names a column that its table does not have");

} // namespace bv::columns
