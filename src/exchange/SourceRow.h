#pragma once

#include <QString>
#include <QStringList>

namespace bv::exchange {

// One record of a file as its reader found it: the line of the file where it starts (from 1), its values,
// and, when the reader could not read it whole, why. unplaced names what the record holds that has no place among
// the values (a vCard's title, its third e-mail), each as "name: value".
struct SourceRow {
    qint64 line = 0;
    QStringList values;
    QString problem;
    QStringList unplaced;
};

} // namespace bv::exchange
