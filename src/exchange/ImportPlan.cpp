/*
 * Turns records of an import source into customer fields and decides which records cannot be
 * stored. mapRow applies the column mapping to one record, and problemOf then judges the record
 * together with the values mapRow made of it. previewFile opens the source with a byte limit and
 * copies out its layout, a guessed mapping and the first rows. scanProblems opens it without a
 * limit and puts the rows through both functions, as the importer does, so that the two agree on
 * which rows are problems. No state is kept between calls.
 */
#include "ImportPlan.h"

#include "ColumnGuess.h"

#include <QFile>

#include <algorithm>

namespace bv::exchange {

CustomerValues mapRow(const QStringList& values, const QList<int>& mapping, QStringList* unplaced,
                      const QStringList& headers) {
    CustomerValues customer;
    // A record may be shorter or longer than the mapping. With 5 values and a mapping of 3, n is
    // 3, and the last two values can only end up in unplaced.
    const qsizetype n = std::min(values.size(), mapping.size());
    QList<bool> usedAsLabel(n, false);
    QList<qsizetype> labelled;
    for (qsizetype i = 0; i < n; ++i) {
        const int labelColumn = labelColumnOf(mapping[i]);
        if (labelColumn >= 0) {
            if (labelColumn < n)
                usedAsLabel[labelColumn] = true;
            // Labelled phones wait until the plain columns have filled their fields, so that a
            // column mapped straight to a phone field wins over a label wherever it stands in the
            // file.
            labelled << i;
            continue;
        }
        const int field = mapping[i];
        if (field < 0 || field >= kCustomerFieldCount)
            continue;
        QString& target = customer[size_t(field)];
        // Two columns for one field (chosen so by the user) are joined, in file order.
        target = target.isEmpty() ? values[i] : (values[i].isEmpty() ? target : target + QLatin1Char(' ') + values[i]);
    }
    auto name = [&headers](qsizetype i) {
        return i < headers.size() ? headers[i] : QStringLiteral("Column %1").arg(i + 1);
    };
    // A labelled phone takes the field its label names; when that is taken, a free phone field that is no fax
    // line, unless it is a fax itself.
    QStringList left;
    for (qsizetype i : labelled) {
        if (values[i].isEmpty())
            continue;
        const int labelColumn = labelColumnOf(mapping[i]);
        // In a short record the label column may be missing, and the label then counts as empty.
        // The result is used as an index without a check, so it must be a valid field even then.
        const int own = phoneFieldOfLabel(labelColumn < values.size() ? values[labelColumn] : QString());
        QList<int> places{own};
        if (own != Phone3)
            places << Phone1 << Phone2;
        bool placed = false;
        // With three phones labelled for Phone1 and no phone field filled yet, the first takes
        // Phone1, the second Phone2, and the third goes to left.
        for (int f : places)
            if (!placed && customer[size_t(f)].isEmpty()) {
                customer[size_t(f)] = values[i];
                placed = true;
            }
        if (!placed)
            left << name(i) + QStringLiteral(": ") + values[i];
    }
    if (unplaced) {
        unplaced->clear();
        for (qsizetype i = 0; i < values.size(); ++i) {
            const bool mapped = i < n && (mapping[i] >= 0 || usedAsLabel[i]);
            if (!mapped && !values[i].isEmpty())
                *unplaced << name(i) + QStringLiteral(": ") + values[i];
        }
        *unplaced << left;
    }
    return customer;
}

QString problemOf(const SourceRow& row, const QList<int>& mapping, int columnCount, const CustomerValues& values) {
    if (!row.problem.isEmpty())
        return row.problem;
    if (row.values.size() > columnCount) {
        bool extraHasText = false;
        // Surplus cells that are empty lose nothing and are let through: with 3 columns, a fourth
        // value that is empty passes, a fourth with text is a problem.
        for (qsizetype i = columnCount; i < row.values.size(); ++i)
            extraHasText = extraHasText || !row.values[i].isEmpty();
        if (extraHasText)
            return QStringLiteral("it has %1 values, but the file has %2 columns")
                .arg(row.values.size())
                .arg(columnCount);
    }
    bool any = false;
    for (const QString& v : values) {
        any = any || !v.isEmpty();
        // Only the mapped values are looked at, so a NUL in a column that is not imported does not
        // stop the row.
        if (v.contains(QChar(0)))
            return QStringLiteral("it holds a NUL character, which the database cannot store");
    }
    if (!any)
        return std::none_of(mapping.begin(), mapping.end(), [](int f) { return f >= 0 && f < kCustomerFieldCount; }) &&
                       std::none_of(mapping.begin(), mapping.end(), [](int f) { return labelColumnOf(f) >= 0; })
                   ? QStringLiteral("no column is chosen to import")
                   : QStringLiteral("it has no value in the columns chosen to import");
    return {};
}

bool previewFile(const QString& path, const SourceOptions& options, int rowCount, ImportPreview& preview,
                 QString& error) {
    // A file whose first records never end (a quote left open) is previewed from its first megabyte; the
    // problem scan and the import read it whole.
    constexpr qint64 kPreviewBytes = 1 << 20;
    const std::unique_ptr<ImportSource> source = ImportSource::open(path, options, error, kPreviewBytes);
    if (!source)
        return false;
    preview.format = source->format();
    preview.encoding = source->encoding();
    preview.separator = source->separator();
    preview.headers = source->headers();
    preview.mapping = guessMapping(preview.headers);
    preview.headerLine = source->headerLine();
    preview.firstRecords = source->firstRecords();
    preview.betterEncoding = Encoding::Detect;
    QFile head(path);
    // Another encoding is suggested only when the caller fixed one. The second handle leaves the
    // source's position alone, and if it cannot be opened there is simply no suggestion.
    if (options.encoding != Encoding::Detect && head.open(QIODevice::ReadOnly))
        preview.betterEncoding = betterEncoding(head.read(qint64{64} * 1024), options.encoding);
    preview.rows.clear();
    SourceRow row;
    while (preview.rows.size() < rowCount && source->next(row))
        preview.rows << row;
    return true;
}

ScanOutcome scanProblems(const QString& path, const SourceOptions& options, const QList<int>& mapping,
                         const std::function<void(const RowProblem&)>& found, const std::atomic<bool>* cancel) {
    ScanOutcome outcome;
    const std::unique_ptr<ImportSource> source = ImportSource::open(path, options, outcome.refusal);
    if (!source)
        return outcome;
    const int columns = int(source->headers().size());
    SourceRow row;
    while (source->next(row)) {
        // A cancelled scan returns the rows counted so far and no refusal, so the caller has to
        // tell it from a complete one by its own flag.
        if (cancel && cancel->load())
            return outcome;
        ++outcome.rows;
        const QString reason = problemOf(row, mapping, columns, mapRow(row.values, mapping));
        if (!reason.isEmpty())
            found({row.line, reason});
    }
    // next() returns false at the end of the file and also when the reader gives up; the refusal
    // tells the two apart.
    outcome.refusal = source->refusal();
    return outcome;
}

} // namespace bv::exchange
