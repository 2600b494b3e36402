#include "Schema.h"

#include "Engine.h"

namespace bv {
namespace {

// IDs are assigned by the database and never reused, so that a note never falls to a later customer who
// happens to get the ID of a deleted one.
constexpr const char* kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS ContactInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        FirstName TEXT COLLATE UNICODE_NOCASE,
        LastName TEXT COLLATE UNICODE_NOCASE,
        Phone1 TEXT COLLATE UNICODE_NOCASE,
        Phone2 TEXT COLLATE UNICODE_NOCASE,
        Phone3 TEXT COLLATE UNICODE_NOCASE,
        Phone4 TEXT COLLATE UNICODE_NOCASE,
        Company TEXT COLLATE UNICODE_NOCASE,
        SiteF TEXT COLLATE UNICODE_NOCASE,
        Email1f TEXT COLLATE UNICODE_NOCASE,
        Email2f TEXT COLLATE UNICODE_NOCASE,
        Address1 TEXT COLLATE UNICODE_NOCASE,
        Address2 TEXT COLLATE UNICODE_NOCASE,
        City TEXT COLLATE UNICODE_NOCASE,
        State TEXT COLLATE UNICODE_NOCASE,
        ZipCodesF TEXT COLLATE UNICODE_NOCASE,
        Country TEXT COLLATE UNICODE_NOCASE,
        NoteF TEXT COLLATE UNICODE_NOCASE,
        Memof TEXT COLLATE UNICODE_NOCASE,
        Modified DATETIME))",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS ContactInfoUnique
        ON ContactInfo (FirstName, LastName, Phone1, Email1f))",
    R"(CREATE TABLE IF NOT EXISTS LeadInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        LeadName2 TEXT COLLATE UNICODE_NOCASE,
        LeadDescription TEXT COLLATE UNICODE_NOCASE,
        LeadNote TEXT COLLATE UNICODE_NOCASE,
        LeadSource TEXT COLLATE UNICODE_NOCASE,
        Modified DATETIME,
        ContactID INTEGER NOT NULL DEFAULT 0))",
    // The customer list joins every customer to its notes.
    R"(CREATE INDEX IF NOT EXISTS LeadInfoContact ON LeadInfo (ContactID))",
    R"(CREATE TABLE IF NOT EXISTS QuickLead (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        Name TEXT COLLATE UNICODE_NOCASE,
        Phone TEXT COLLATE UNICODE_NOCASE,
        Email TEXT COLLATE UNICODE_NOCASE,
        Lead TEXT COLLATE UNICODE_NOCASE,
        Status TEXT COLLATE UNICODE_NOCASE,
        Modified DATETIME))",
};

} // namespace

void Schema::create(EngineSession& session) {
    for (const char* sql : kTables)
        session.execute(Statement(sql));
}

} // namespace bv
