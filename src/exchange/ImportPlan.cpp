#include "ImportPlan.h"

#include "ColumnGuess.h"

#include <algorithm>

namespace bv::exchange {

CustomerValues mapRow(const QStringList& values, const QList<int>& mapping) {
    CustomerValues customer;
    const qsizetype n = std::min(values.size(), mapping.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int field = mapping[i];
        if (field < 0 || field >= kCustomerFieldCount)
            continue;
        QString& target = customer[size_t(field)];
        // Two columns for one field (chosen so by the user) are joined, in file order.
        target = target.isEmpty() ? values[i] : (values[i].isEmpty() ? target : target + QLatin1Char(' ') + values[i]);
    }
    return customer;
}

QString problemOf(const SourceRow& row, const QList<int>& mapping, int columnCount, const CustomerValues& values) {
    if (!row.problem.isEmpty())
        return row.problem;
    if (row.values.size() > columnCount) {
        bool extraHasText = false;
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
        if (v.contains(QChar(0)))
            return QStringLiteral("it holds a NUL character, which the database cannot store");
    }
    if (!any)
        return std::none_of(mapping.begin(), mapping.end(), [](int f) { return f >= 0; })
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
        if (cancel && cancel->load())
            return outcome;
        ++outcome.rows;
        const QString reason = problemOf(row, mapping, columns, mapRow(row.values, mapping));
        if (!reason.isEmpty())
            found({row.line, reason});
    }
    outcome.refusal = source->refusal();
    return outcome;
}

} // namespace bv::exchange
