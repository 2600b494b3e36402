#include "fuzz/StatementFuzzer.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The fuzzing corpus through the same checks as the fuzzer's own runs: every input, typed into every box of
// the filters and editors, runs without a failed statement, leaves the tables as they are and is read back as
// typed. A violation ends the test with a report.
class TestFuzzCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpusRunsClean();
};

void TestFuzzCorpus::corpusRunsClean() {
    const QDir corpus(QStringLiteral(BRELVANE_FUZZ_CORPUS));
    const QStringList inputs = corpus.entryList(QDir::Files);
    QVERIFY(!inputs.isEmpty());
    for (const QString& name : inputs) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        fuzzStatements(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    }
    qInfo() << inputs.size() << "inputs";
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
