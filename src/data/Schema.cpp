#include "Schema.h"

#include "Engine.h"

namespace bv {
namespace {

// IDs are assigned by the database and never reused, so that a note never falls to a later customer who
// happens to get the ID of a deleted one.
constexpr const char* kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS ContactInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        FirstName TEXT COLLATE NOCASE,
        LastName TEXT COLLATE NOCASE,
        Phone1 TEXT COLLATE NOCASE,
        Phone2 TEXT COLLATE NOCASE,
        Phone3 TEXT COLLATE NOCASE,
        Phone4 TEXT COLLATE NOCASE,
        Company TEXT COLLATE NOCASE,
        SiteF TEXT COLLATE NOCASE,
        Email1f TEXT COLLATE NOCASE,
        Email2f TEXT COLLATE NOCASE,
        Address1 TEXT COLLATE NOCASE,
        Address2 TEXT COLLATE NOCASE,
        City TEXT COLLATE NOCASE,
        State TEXT COLLATE NOCASE,
        ZipCodesF TEXT COLLATE NOCASE,
        Country TEXT COLLATE NOCASE,
        NoteF TEXT COLLATE NOCASE,
        Memof TEXT COLLATE NOCASE,
        Modified DATETIME))",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS ContactInfoUnique
        ON ContactInfo (FirstName, LastName, Phone1, Email1f))",
    R"(CREATE TABLE IF NOT EXISTS LeadInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        LeadName2 TEXT COLLATE NOCASE,
        LeadDescription TEXT COLLATE NOCASE,
        LeadNote TEXT COLLATE NOCASE,
        LeadSource TEXT COLLATE NOCASE,
        Modified DATETIME,
        ContactID INTEGER NOT NULL DEFAULT 0))",
    // The customer list joins every customer to its notes.
    R"(CREATE INDEX IF NOT EXISTS LeadInfoContact ON LeadInfo (ContactID))",
    R"(CREATE TABLE IF NOT EXISTS QuickLead (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        Name TEXT COLLATE NOCASE,
        Phone TEXT COLLATE NOCASE,
        Email TEXT COLLATE NOCASE,
        Lead TEXT COLLATE NOCASE,
        Status TEXT COLLATE NOCASE,
        Modified DATETIME))",
};

} // namespace

QStringList Schema::statements() {
    QStringList list;
    for (const char* sql : kTables)
        list << QString::fromUtf8(sql);
    return list;
}

void Schema::create(EngineSession& session) {
    for (const char* sql : kTables)
        session.execute(Statement(sql));
}

} // namespace bv
