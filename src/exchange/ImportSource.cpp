/*
 * Opens a file to import, chooses the reader for its format and hands out its records one by one.
 * After a successful open exactly one of the two readers exists, and the accessors rely on that.
 * For a CSV file, open reads some records ahead into m_firstRecords, and findHeader takes the
 * column names from them and sets m_pendingFrom to the first one that is data. next gives the
 * buffered records from there on before it turns to the reader, so that none is lost or given
 * twice.
 */
#include "ImportSource.h"

#include "ColumnGuess.h"

#include <QHash>

#include <algorithm>

namespace bv::exchange {

std::unique_ptr<ImportSource> ImportSource::open(const QString& path, const SourceOptions& options, QString& error,
                                                 qint64 byteLimit) {
    // The source is on the heap before a reader gets the address of m_file, so that address stays
    // good when the pointer is returned. The constructor is private, which rules out make_unique.
    std::unique_ptr<ImportSource> source(new ImportSource);
    source->m_file.setFileName(path);
    if (!source->m_file.open(QIODevice::ReadOnly)) {
        error = source->m_file.errorString();
        return nullptr;
    }
    source->m_size = source->m_file.size();
    // peek does not move the file position, so the reader chosen below still starts at the first
    // byte.
    const QByteArray head = source->m_file.peek(4096);
    if (VCardReader::looksLikeVCard(head)) {
        source->m_format = FileFormat::VCard;
        source->m_vcard = std::make_unique<VCardReader>(&source->m_file, options.encoding);
        source->m_vcard->setByteLimit(byteLimit);
        source->m_headers = VCardReader::headers();
        return source;
    }
    source->m_csv = std::make_unique<CsvReader>(&source->m_file, CsvOptions{options.encoding, options.separator});
    source->m_csv->setByteLimit(byteLimit);
    SourceRow record;
    // The size is tested before next() is called; the other way round, one record too many would
    // be read and dropped.
    while (source->m_firstRecords.size() < kHeaderSearchRecords && source->m_csv->next(record))
        source->m_firstRecords << record;
    if (source->m_firstRecords.isEmpty()) {
        error = source->refusal().isEmpty() ? QStringLiteral("The file holds no records.") : source->refusal();
        return nullptr;
    }
    if (!source->findHeader(options.headerLine, error))
        return nullptr;
    return source;
}

namespace {

int fieldsNamed(const QStringList& values) {
    int named = 0;
    for (const QString& value : values)
        named += guessField(value) >= 0 ? 1 : 0;
    return named;
}

// The number of columns that most of the records have; of two as common, the larger.
qsizetype commonColumnCount(const QList<SourceRow>& records) {
    QHash<qsizetype, int> counts;
    for (const SourceRow& r : records)
        ++counts[r.values.size()];
    qsizetype best = 0;
    int bestCount = 0;
    // The hash has no fixed order, so a tie is settled by the key: four records of 3 columns and
    // four of 7 give 7 in whatever order they come.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > bestCount || (it.value() == bestCount && it.key() > best))
            best = it.key(), bestCount = it.value();
    return best;
}

QStringList numberedColumns(qsizetype count) {
    QStringList headers;
    for (qsizetype i = 0; i < count; ++i)
        headers << QStringLiteral("Column %1").arg(i + 1);
    return headers;
}

} // namespace

bool ImportSource::findHeader(qint64 chosenLine, QString& error) {
    const QList<SourceRow>& records = m_firstRecords;
    if (chosenLine == SourceOptions::kNoHeader) {
        qsizetype widest = 0;
        for (const SourceRow& r : records)
            widest = std::max(widest, r.values.size());
        m_headers = numberedColumns(widest);
        m_pendingFrom = 0;
        return true;
    }
    if (chosenLine > 0) {
        // Only the buffered records are searched, so a header line beyond them is refused just
        // like a line in the middle of a record.
        for (qsizetype i = 0; i < records.size(); ++i)
            if (records[i].line == chosenLine) {
                m_headers = records[i].values;
                m_headerLine = chosenLine;
                m_pendingFrom = i + 1;
                return true;
            }
        error = QStringLiteral("No record of the file starts on line %1.").arg(chosenLine);
        return false;
    }
    const qsizetype common = commonColumnCount(records);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const int named = fieldsNamed(records[i].values);
        // With a common count of 6, a title of one value that happens to name a field is passed
        // over, a record of 6 values naming one field is taken, and so is a record of 4 values
        // naming two.
        if ((records[i].values.size() == common && named >= 1) || named >= 2) {
            m_headers = records[i].values;
            m_headerLine = records[i].line;
            m_pendingFrom = i + 1;
            return true;
        }
    }
    m_pendingFrom = 0;
    // The common count is the size of at least one of these records, since open refuses an empty
    // list, so the loop stops at a record.
    while (m_pendingFrom < records.size() && records[m_pendingFrom].values.size() != common)
        ++m_pendingFrom;
    m_headers = numberedColumns(common);
    return true;
}

Encoding ImportSource::encoding() const {
    return m_csv ? m_csv->encoding() : m_vcard->encoding();
}

QChar ImportSource::separator() const {
    return m_csv ? m_csv->separator() : QChar();
}

qint64 ImportSource::bytesRead() const {
    return m_csv ? m_csv->bytesRead() : m_vcard->bytesRead();
}

QString ImportSource::refusal() const {
    return m_csv ? m_csv->refusal() : QString();
}

bool ImportSource::next(SourceRow& row) {
    if (m_pendingFrom < m_firstRecords.size()) {
        row = m_firstRecords[m_pendingFrom++];
        return true;
    }
    return m_csv ? m_csv->next(row) : m_vcard->next(row);
}

} // namespace bv::exchange
