#include "fuzz/ExchangeFuzzer.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The import readers' fuzzing corpus through the same checks as the fuzzer's own runs: every input read as
// CSV and as vCard in several encodings without a crash, rows in order, CSV records that the program's writer
// gives back unchanged. A violation ends the test with a report.
class TestExchangeFuzzCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpusReadsClean();
};

void TestExchangeFuzzCorpus::corpusReadsClean() {
    const QDir corpus(QStringLiteral(BRELVANE_EXCHANGE_FUZZ_CORPUS));
    const QStringList inputs = corpus.entryList(QDir::Files);
    QVERIFY(inputs.size() >= 15);
    for (const QString& name : inputs) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        fuzzExchange(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    }
    qInfo() << inputs.size() << "inputs";
}

QTEST_GUILESS_MAIN(TestExchangeFuzzCorpus)
#include "tst_exchangefuzzcorpus.moc"
