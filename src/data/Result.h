#pragma once

#include "Engine.h"

#include <QString>

#include <memory>
#include <string_view>

namespace bv {

// The rows of a select, positioned on the first row when returned, read front to back once.
// Fields are addressed by position from 0 or by name without regard to case; a null reads as empty text.
class Result {
public:
    Result() = default;
    Result(std::shared_ptr<EngineSession> session, std::unique_ptr<Cursor> cursor);
    Result(Result&&) noexcept = default;
    Result& operator=(Result&&) noexcept = default;
    ~Result();

    bool eof() const { return m_eof; }
    void moveNext();

    int fieldCount() const;
    QString fieldName(int i) const;
    FieldKind fieldKind(int i) const;
    // Index of the field with this name (case-insensitive), or -1.
    int fieldIndex(QStringView name) const;

    bool isNull(int i) const;
    // The value as text: numbers in plain decimal, dates and times in the user's general date format.
    QString value(int i) const;
    QString value(QStringView name) const;
    // The stored text of the field, without conversion; valid until moveNext().
    std::string_view raw(int i) const;

private:
    std::shared_ptr<EngineSession> m_session; // keeps the session alive while rows are read
    std::unique_ptr<Cursor> m_cursor;
    bool m_eof = true;
};

} // namespace bv
