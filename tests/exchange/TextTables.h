#pragma once

#include <QList>
#include <QStringList>

#include <initializer_list>

namespace bv::test {

// Rows of texts for the readers' data tables, written as plain literals.
inline QStringList texts(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

inline QList<QStringList> textRows(std::initializer_list<std::initializer_list<const char*>> list) {
    QList<QStringList> out;
    for (const auto& row : list)
        out << texts(row);
    return out;
}

} // namespace bv::test
