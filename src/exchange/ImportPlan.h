#pragma once

#include "CustomerColumns.h"
#include "ImportSource.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>

namespace bv::exchange {

// A row that will not be stored, with the file's line where it starts and the reason.
struct RowProblem {
    qint64 line = 0;
    QString reason;
};

// The customer's fields that a row gives through the mapping (one field, -1, or phoneByLabel per column of the
// file). When unplaced is given, it gets each value that fills no field, as "header: value": a column not
// imported, a labelled phone whose field and the free phone fields are taken. The columns that label phones
// are used, not unplaced.
CustomerValues mapRow(const QStringList& values, const QList<int>& mapping, QStringList* unplaced = nullptr,
                      const QStringList& headers = {});

// Why a row cannot be stored, or an empty text when it can: what its reader could not read, more values than
// the file has columns, no value in any column chosen, a NUL character (which neither engine stores as text).
QString problemOf(const SourceRow& row, const QList<int>& mapping, int columnCount, const CustomerValues& values);

// What the import dialog shows before anything is written: how the file is read, its columns with the
// guessed mapping, and its first rows as they will be stored.
struct ImportPreview {
    FileFormat format = FileFormat::Csv;
    Encoding encoding = Encoding::Utf8;
    QChar separator;
    QStringList headers;
    QList<int> mapping;
    QList<SourceRow> rows;         // the first rows of the file, as read
    qint64 headerLine = 0;         // ImportSource::headerLine
    QList<SourceRow> firstRecords; // ImportSource::firstRecords
    // The encoding the file looks like when the one it is read in does not fit it, else Detect.
    Encoding betterEncoding = Encoding::Detect;
};

// Reads the start of the file only, so that a file of any size shows at once. On failure returns false with
// the reason in error.
bool previewFile(const QString& path, const SourceOptions& options, int rowCount, ImportPreview& preview,
                 QString& error);

// What a scan of the whole file found besides the rows with problems: the rows read, and why the file cannot be
// imported when it cannot be opened or read to its end (CsvReader's limits).
struct ScanOutcome {
    qint64 rows = 0;
    QString refusal;
};

// Reads the whole file and gives every row that cannot be stored, in file order, to found. cancel, when set,
// stops the scan.
ScanOutcome scanProblems(const QString& path, const SourceOptions& options, const QList<int>& mapping,
                         const std::function<void(const RowProblem&)>& found,
                         const std::atomic<bool>* cancel = nullptr);

} // namespace bv::exchange
