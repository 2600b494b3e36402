#include "fuzz/AccessFuzzer.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The Access reader's fuzzing corpus through the same checks as the fuzzer's own runs: every input read as a
// file (header, password check, the library's reading of the tables) and as a reader's stream, without a
// crash, every stream the reader writes well formed and ended as its status says. A violation ends the test.
class TestAccessFuzzCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpusReadsClean();
};

void TestAccessFuzzCorpus::corpusReadsClean() {
    const QDir corpus(QStringLiteral(BRELVANE_ACCESS_FUZZ_CORPUS));
    const QStringList inputs = corpus.entryList(QDir::Files);
    QVERIFY(inputs.size() >= 8);
    for (const QString& name : inputs) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        fuzzAccess(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    }
    qInfo() << inputs.size() << "inputs";
}

QTEST_GUILESS_MAIN(TestAccessFuzzCorpus)
#include "tst_accessfuzzcorpus.moc"
