#include "ImportSource.h"

#include "ColumnGuess.h"

namespace bv::exchange {

std::unique_ptr<ImportSource> ImportSource::open(const QString& path, const SourceOptions& options, QString& error,
                                                 qint64 byteLimit) {
    std::unique_ptr<ImportSource> source(new ImportSource);
    source->m_file.setFileName(path);
    if (!source->m_file.open(QIODevice::ReadOnly)) {
        error = source->m_file.errorString();
        return nullptr;
    }
    source->m_size = source->m_file.size();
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
    SourceRow first;
    if (!source->m_csv->next(first)) {
        error = source->refusal().isEmpty() ? QStringLiteral("The file holds no records.") : source->refusal();
        return nullptr;
    }
    bool namesFields = false;
    for (const QString& value : first.values)
        namesFields = namesFields || guessField(value) >= 0;
    if (namesFields) {
        source->m_headers = first.values;
    } else {
        for (qsizetype i = 0; i < first.values.size(); ++i)
            source->m_headers << QStringLiteral("Column %1").arg(i + 1);
        source->m_firstRow = first;
        source->m_firstRowPending = true;
    }
    return source;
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
    if (m_firstRowPending) {
        m_firstRowPending = false;
        row = m_firstRow;
        return true;
    }
    return m_csv ? m_csv->next(row) : m_vcard->next(row);
}

} // namespace bv::exchange
