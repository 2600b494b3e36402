#pragma once

#include "data/Statement.h"
#include "kit/ListQuery.h"

#include <QString>

#include <optional>

namespace bv::NoteQueries {

// The notes list's two query procedures; both always sort by the note ID.
inline constexpr ListQuery kAllNotesQuery{"FormNotes.SearchData", ""};
inline constexpr ListQuery kFilteredNotesQuery{"FormNotes.SearchData2", ""};

// The notes list's select; every list query of the window starts with it.
QString listSelect();

// The four filter boxes of the notes list. A box matches the notes whose column ends with its text; a box
// holding nothing but blanks adds no condition.
struct NoteFilter {
    QString name;        // LeadName2
    QString description; // LeadDescription
    QString misc;        // LeadNote
    QString source;      // LeadSource
};

// All notes, sorted by the clause of the window's sort toggle.
Statement allNotes(const QString& orderBy);
// The notes that match every filled box of the filter.
Statement filteredNotes(const NoteFilter& filter, const QString& orderBy);

Statement deleteNote(qint64 id);

// The customers offered by the note editor's picker, in ID order.
Statement pickerCustomers();

// What the note editor writes; the source text comes from the picker.
struct NoteText {
    QString name;
    QString description;
    QString misc;
    QString source;
};

Statement insertNote(const NoteText& note, const QString& modified, qint64 contactId);
// The update leaves the note's customer (ContactID) as it is.
Statement updateNote(const NoteText& note, const QString& modified, qint64 noteId);

// --- picker entries ---

// Blanks between a picker entry's display text and its contact number: they push the number out of sight.
inline constexpr int kEntryBlanks = 250;
// A note's source text is at most this long: the start of the chosen entry.
inline constexpr int kSourceLength = 200;

QString noneDisplayText();
// "First, Last, Company"; a missing field gives empty text.
QString customerDisplayText(const QString& firstName, const QString& lastName, const QString& company);
// The full text of a picker entry that carries a contact number.
QString entryText(const QString& displayText, qint64 contactNumber);

// What a save takes from the picker.
struct PickerChoice {
    QString source;
    qint64 contactId = 0;
    bool operator==(const PickerChoice&) const = default;
};

// The source text and contact number of the chosen entry. No chosen entry (empty text) gives an empty
// source and contact 0. An entry without a contact number (the one the notes list's Edit puts in, holding
// an earlier note's source text) gives its text as source and contact 0, so that the note is never
// attached to a customer the user did not choose.
PickerChoice pickerChoice(const QString& entryText, std::optional<qint64> contactNumber);

} // namespace bv::NoteQueries
