#include "NoteQueries.h"

#include "data/Columns.h"

namespace bv::NoteQueries {
namespace {

// A blank-only trim: tabs and line breaks at the ends of a source text are part of it.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

void appendEndsWith(Statement& statement, const char* column, const QString& boxText) {
    // A box of blanks adds nothing, but a filled box keeps its blanks: " a" matches only values ending in " a".
    if (boxText.trimmed().isEmpty())
        return;
    statement.append(QStringLiteral(" and ") + QLatin1String(column) + QStringLiteral(" like ?"),
                     QLatin1Char('%') + boxText);
}

} // namespace

QString listSelect() {
    // The ID and the note's own columns under their list headers; not its customer's ID.
    QString sql = QStringLiteral(" Select ID");
    for (const columns::Column& column : columns::kLeadInfo.columns) {
        if (column.type == columns::Type::Key || column.type == columns::Type::Reference)
            continue;
        sql += QStringLiteral(", ") + QString::fromLatin1(column.name.data(), qsizetype(column.name.size()));
        if (column.header() != column.name)
            sql += QStringLiteral(" as '") +
                   QString::fromLatin1(column.header().data(), qsizetype(column.header().size())) + QLatin1Char('\'');
    }
    return sql + QStringLiteral(" from LeadInfo ");
}

Statement allNotes(const QString& orderBy) {
    return Statement(listSelect() + orderBy);
}

Statement filteredNotes(const NoteFilter& filter, const QString& orderBy) {
    Statement statement(listSelect() + QStringLiteral("where 1 = 1"));
    appendEndsWith(statement, "LeadName2", filter.name);
    appendEndsWith(statement, "LeadDescription", filter.description);
    appendEndsWith(statement, "LeadNote", filter.misc);
    appendEndsWith(statement, "LeadSource", filter.source);
    statement.append(orderBy);
    return statement;
}

Statement deleteNote(qint64 id) {
    return Statement("delete from LeadInfo where ID = ?").bind(id);
}

Statement pickerCustomers() {
    return Statement("Select Distinct ID, FirstName, LastName, Company from ContactInfo order by 1 ");
}

Statement insertNote(const NoteText& note, const QString& modified, qint64 contactId) {
    return Statement("insert into LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, Modified, ContactID) "
                     " values (?, ?, ?, ?, ?, ?)")
        .bind(note.name)
        .bind(note.description)
        .bind(note.misc)
        .bind(note.source)
        .bind(modified)
        .bind(contactId);
}

Statement updateNote(const NoteText& note, const QString& modified, qint64 noteId) {
    return Statement(QStringLiteral(" update LeadInfo set ") + QStringLiteral(" LeadName2 = ?, ") +
                     QStringLiteral(" LeadDescription = ?, ") + QStringLiteral(" LeadNote = ?, ") +
                     QStringLiteral(" LeadSource = ?, ") + QStringLiteral(" Modified = ? ") +
                     QStringLiteral("where ID = ?"))
        .bind(note.name)
        .bind(note.description)
        .bind(note.misc)
        .bind(note.source)
        .bind(modified)
        .bind(noteId);
}

QString noneDisplayText() {
    return QStringLiteral("-None-");
}

QString customerDisplayText(const QString& firstName, const QString& lastName, const QString& company) {
    return firstName + QStringLiteral(", ") + lastName + QStringLiteral(", ") + company;
}

QString entryText(const QString& displayText, qint64 contactNumber) {
    return displayText + QString(kEntryBlanks, QLatin1Char(' ')) + QString::number(contactNumber);
}

PickerChoice pickerChoice(const QString& entryText, std::optional<qint64> contactNumber) {
    if (entryText.isEmpty())
        return {};
    // The contact number is the one the entry was made with, never read back from the entry's text: an ID
    // may have more digits than the text's tail, and an entry without a number may end in digits.
    return {trimBlanks(entryText.left(kSourceLength)), contactNumber.value_or(0)};
}

} // namespace bv::NoteQueries
