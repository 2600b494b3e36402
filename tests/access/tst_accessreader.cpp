// The reader of the earlier program's Access files: the password check against the file header, and every row
// it streams compared field by field with what mdb-export reads from the same file.
#include "access/JetHeader.h"
#include "access/ReaderProtocol.h"
#include "data/Columns.h"
#include "exchange/AccessStream.h"
#include "support/AccessFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;
using namespace bv::test;
namespace proto = bv::access::protocol;

namespace {

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty problem means that the stream broke nowhere and stopped at the end of a frame. The
// frames read before a problem are kept.
struct Streamed {
    QList<exchange::AccessFrame> frames;
    QString problem;
};

// Takes a reader's whole output apart. All of it is fed at once, so when next() gives neither a
// frame nor Broken, nothing more will arrive, and bytes still pending belong to a frame that was
// cut off.
Streamed frames(const QByteArray& output) {
    Streamed s;
    exchange::AccessStream stream;
    stream.feed(output);
    exchange::AccessFrame frame;
    for (;;) {
        const auto status = stream.next(frame);
        if (status == exchange::AccessStream::Status::Frame)
            s.frames << frame;
        else {
            if (status == exchange::AccessStream::Status::Broken)
                s.problem = stream.problem();
            else if (stream.pending() > 0)
                s.problem = QStringLiteral("cut off");
            return s;
        }
    }
}

// The rows of one table as the reader streamed them, each a map from the program's column name to its text.
QList<QMap<QString, QString>> readerRows(const Streamed& s, const QByteArray& table) {
    QList<QMap<QString, QString>> rows;
    QStringList names;
    bool inTable = false;
    for (const exchange::AccessFrame& f : s.frames) {
        // Rows don't name their table: they belong to the TableStart before them, so a start of
        // another table ends the collecting.
        if (quint8(f.type) == proto::TableStart) {
            inTable = f.texts.value(0) == table;
            names.clear();
            // After two leading texts each column takes three, of which the second is kept. With
            // two columns there are 8 texts: i is 2 and 5, and the names are texts 3 and 6.
            for (qsizetype i = 2; i + 2 < f.texts.size(); i += 3)
                names << QString::fromUtf8(f.texts[i + 1]); // the name as the file spells it
        } else if (quint8(f.type) == proto::Row && inTable) {
            QMap<QString, QString> row;
            // Cells stand in the order of the columns in the TableStart. A column that the file
            // lacks has an empty name there, and its cell is left out of the map.
            for (qsizetype c = 0; c < f.texts.size(); ++c)
                if (!names[c].isEmpty())
                    row.insert(names[c], QString::fromUtf8(f.texts[c]));
            rows << row;
        }
    }
    return rows;
}

// Joins the texts of each frame with '|', so an ExtraColumn frame can be compared as
// "ContactInfo|Phonex|Text".
QList<QByteArray> framesOfType(const Streamed& s, char type) {
    QList<QByteArray> texts;
    for (const exchange::AccessFrame& f : s.frames)
        if (f.type == type)
            texts << f.texts.join('|');
    return texts;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. QFETCH
// finds a column by its name, so a name changed in one of the two must be changed in the other.
class TestAccessReader : public QObject {
    Q_OBJECT

private slots:
    void headerPassword_data();
    void headerPassword();
    void jet3Header_data();
    void jet3Header();
    void notAnAccessHeader_data();
    void notAnAccessHeader();
    void rowsAsMdbExportReadsThem_data();
    void rowsAsMdbExportReadsThem();
    void wrongPasswordIsRefused_data();
    void wrongPasswordIsRefused();
    void namesWithoutRegardToCase();
    void missingAndExtraColumnsAndTables();
    void damagedFilesEndInAFailure_data();
    void damagedFilesEndInAFailure();
    void brokenStreams_data();
    void brokenStreams();
};

void TestAccessReader::headerPassword_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("no password") << "plain.mdb"
                                 << "";
    QTest::newRow("factory default") << "password.mdb"
                                     << "47kabhi203tqzemxvnro";
    QTest::newRow("accented password") << "textdates.mdb" << QString::fromUtf8("Sécret pw");
}

// The first 4096 bytes of the file are enough here: the password is both read out of the header
// and matched against it.
void TestAccessReader::headerPassword() {
    QFETCH(QString, file);
    QFETCH(QString, password);
    const QByteArray page = readFile(AccessFiles::fixture(file)).left(4096);
    const auto header = access::readJetHeader(reinterpret_cast<const unsigned char*>(page.constData()), 4096);
    QVERIFY(header);
    QCOMPARE(int(header->version), int(access::JetVersion::Jet4));
    QCOMPARE(QString::fromStdString(header->password), password);
    QVERIFY(access::passwordMatches(*header, password.toStdString()));
    // Without a password the wrong entries can't be tried: the empty one, and the upper case of an
    // empty one, would be the right password.
    if (!password.isEmpty()) {
        QVERIFY(!access::passwordMatches(*header, ""));
        // The match is exact: neither another case nor one character more is let through.
        QVERIFY(!access::passwordMatches(*header, password.toUpper().toStdString()));
        QVERIFY(!access::passwordMatches(*header, QString(password + QStringLiteral("x")).toStdString()));
    }
}

// No Jet 3 file can be generated here: the header of one is made from the format's layout, with the password
// written through the same encoding the reader undoes, and a Jet 4 header for comparison.
void TestAccessReader::jet3Header_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("password");
    QTest::newRow("Jet 3, password") << 0 << "access97";
    QTest::newRow("Jet 3, none") << 0 << "";
    QTest::newRow("Jet 4, twenty characters") << 1 << "abcdefghij0123456789";
}

void TestAccessReader::jet3Header() {
    QFETCH(int, version);
    QFETCH(QString, password);
    QByteArray page(2048, '\0');
    page[1] = 1;
    // The length of 16 is given so that the closing zero byte belongs to the signature; built from
    // the bare literal, the array would end before it.
    page.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    // The byte at 0x14 tells the formats apart: 0 must be read back as Jet 3 and 1 as Jet 4.
    page[0x14] = char(version);
    auto* bytes = reinterpret_cast<unsigned char*>(page.data());
    access::writeJetPassword(bytes, size_t(page.size()), password.toStdString());
    const auto header = access::readJetHeader(bytes, size_t(page.size()));
    QVERIFY(header);
    QCOMPARE(int(header->version), version == 0 ? int(access::JetVersion::Jet3) : int(access::JetVersion::Jet4));
    QCOMPARE(QString::fromStdString(header->password), password);
    // The field is stored encoded, not in the clear.
    if (!password.isEmpty())
        QVERIFY(!page.contains(password.toLatin1()));
}

void TestAccessReader::notAnAccessHeader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // The signature is right, but the 20 bytes are offsets 0 to 19 and end just before the version
    // byte at 0x14, which is offset 20.
    QTest::newRow("short") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    QTest::newRow("text") << QByteArray(4096, 'a');
    QByteArray unknownVersion(4096, '\0');
    unknownVersion[1] = 1;
    unknownVersion.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    // Signature and length are as in a real header, so only the version can be the reason for the
    // refusal.
    unknownVersion[0x14] = 9;
    QTest::newRow("unknown version") << unknownVersion;
}

void TestAccessReader::notAnAccessHeader() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!access::readJetHeader(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())));
}

void TestAccessReader::rowsAsMdbExportReadsThem_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("table");
    // Three tables from each of four files make twelve rows, so a failure names both the file and
    // the table.
    for (const char* table : {"ContactInfo", "LeadInfo", "QuickLead"}) {
        QTest::addRow("plain %s", table) << "plain.mdb"
                                         << "" << table;
        QTest::addRow("password %s", table) << "password.mdb"
                                            << "47kabhi203tqzemxvnro" << table;
        QTest::addRow("text dates %s", table) << "textdates.mdb" << QString::fromUtf8("Sécret pw") << table;
        QTest::addRow("many %s", table) << "many.mdb"
                                        << "" << table;
    }
}

void TestAccessReader::rowsAsMdbExportReadsThem() {
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, table);
    const auto [output, status] = AccessFiles::runReader(AccessFiles::fixture(file), password);
    // The exit status, the framing and the closing End frame are checked before the rows, so that
    // a stream cut short is reported as such and not as a difference in the number of rows.
    QCOMPARE(status, 0);
    const Streamed s = frames(output);
    QVERIFY2(s.problem.isEmpty(), qPrintable(s.problem));
    QCOMPARE(quint8(s.frames.last().type), quint8(proto::End));
    const auto streamed = readerRows(s, table.toLatin1());
    const auto exported = AccessFiles::mdbExport(AccessFiles::fixture(file), table);
    // Without this, a table that neither side could read would compare as equal, nothing against
    // nothing.
    QVERIFY(!exported.isEmpty());
    QCOMPARE(streamed.size(), exported.size());
    // Rows are compared by position, so both sides must give them in the same order. The columns
    // are those of the export; one that the reader didn't stream counts as empty text and fails
    // wherever the export has a value.
    for (qsizetype r = 0; r < exported.size(); ++r)
        for (auto it = exported[r].cbegin(); it != exported[r].cend(); ++it)
            QCOMPARE(streamed[r].value(it.key()), it.value());
}

void TestAccessReader::wrongPasswordIsRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty for a password file") << "password.mdb"
                                               << "";
    QTest::newRow("other case") << "password.mdb"
                                << "47KABHI203TQZEMXVNRO";
    // The file's password is "Sécret pw", so an e must not pass for an é.
    QTest::newRow("accent left out") << "textdates.mdb"
                                     << "Secret pw";
}

void TestAccessReader::wrongPasswordIsRefused() {
    QFETCH(QString, file);
    QFETCH(QString, password);
    const auto [output, status] = AccessFiles::runReader(AccessFiles::fixture(file), password);
    QCOMPARE(status, 3);
    const Streamed s = frames(output);
    // The failure is the only frame: no table is started and no row is given out before the
    // password is refused.
    QCOMPARE(s.frames.size(), 1);
    QCOMPARE(quint8(s.frames[0].type), quint8(proto::Failure));
    QCOMPARE(s.frames[0].texts.value(0), QByteArray(proto::kFailurePassword));
}

void TestAccessReader::namesWithoutRegardToCase() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("case.mdb"));
    // The names are edited in the file's bytes as UTF-16. Each new name is as long as the old one,
    // so an exchange in place moves nothing else in the file.
    AccessFiles::editedCopy(
        AccessFiles::fixture(QStringLiteral("plain.mdb")), file,
        {{AccessFiles::utf16(QStringLiteral("LastName")), AccessFiles::utf16(QStringLiteral("LASTNAME"))},
         {AccessFiles::utf16(QStringLiteral("QuickLead")), AccessFiles::utf16(QStringLiteral("quicklead"))}});
    const Streamed s = frames(AccessFiles::runReader(file, QString()).first);
    QVERIFY(framesOfType(s, proto::MissingTable).isEmpty());
    QVERIFY(framesOfType(s, proto::ExtraColumn).isEmpty());
    const auto rows = readerRows(s, "ContactInfo");
    const auto exported = AccessFiles::mdbExport(file, QStringLiteral("ContactInfo"));
    QCOMPARE(rows.size(), exported.size());
    // The reader passes on the column's name as the file spells it, so the key is LASTNAME on both
    // sides.
    QCOMPARE(rows[0].value(QStringLiteral("LASTNAME")), exported[0].value(QStringLiteral("LASTNAME")));
    QVERIFY(!rows[0].value(QStringLiteral("LASTNAME")).isEmpty());
    // The table, unlike its columns, is streamed under the program's own spelling, while
    // mdb-export is asked for it by the file's.
    QCOMPARE(readerRows(s, "QuickLead").size(), AccessFiles::mdbExport(file, QStringLiteral("quicklead")).size());
}

void TestAccessReader::missingAndExtraColumnsAndTables() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("renamed.mdb"));
    AccessFiles::editedCopy(
        AccessFiles::fixture(QStringLiteral("plain.mdb")), file,
        {{AccessFiles::utf16(QStringLiteral("Phone4")), AccessFiles::utf16(QStringLiteral("Phonex"))},
         {AccessFiles::utf16(QStringLiteral("QuickLead")), AccessFiles::utf16(QStringLiteral("QuickLeaf"))}});
    const Streamed s = frames(AccessFiles::runReader(file, QString()).first);
    // A name that differs by a letter, not just by case, is another table: QuickLeaf doesn't stand
    // in for QuickLead.
    QCOMPARE(framesOfType(s, proto::MissingTable), QList<QByteArray>{"QuickLead"});
    // The renamed column is reported with its table and type, since Phonex matches no column that
    // the program knows.
    QCOMPARE(framesOfType(s, proto::ExtraColumn), QList<QByteArray>{"ContactInfo|Phonex|Text"});
    for (const exchange::AccessFrame& f : s.frames)
        if (quint8(f.type) == proto::TableStart && f.texts[0] == "ContactInfo")
            QCOMPARE(f.texts.mid(2 + 3 * 6, 3), (QList<QByteArray>{"Phone4", "", ""}));
    QCOMPARE(readerRows(s, "ContactInfo").size(), AccessFiles::mdbExport(file, QStringLiteral("ContactInfo")).size());
    QCOMPARE(quint8(s.frames.last().type), quint8(proto::End));
}

void TestAccessReader::damagedFilesEndInAFailure_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray plain = readFile(AccessFiles::fixture(QStringLiteral("plain.mdb")));
    // With pages of 4096 bytes, 100000 bytes end within the 25th page (24 * 4096 = 98304), while
    // the next row's 32768 bytes end exactly after the eighth.
    QTest::newRow("cut in a page") << plain.left(100000);
    QTest::newRow("cut at a page") << plain.left(8 * 4096);
    QTest::newRow("header only") << plain.left(4096);
    QByteArray random(64 * 1024, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(27);
    for (char& c : random)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << random;
    // The genuine first page gets the reader past its header check, so that the random bytes are
    // met where tables are read. left() gives all 64 KiB when more than that is asked for.
    QTest::newRow("header, then random bytes") << plain.left(4096) + random.left(plain.size() - 4096);
}

// Whatever the file, the reader ends its stream with a Failure frame, or reads on to its End (what it reads of
// a damaged file is then the import's to judge); it never crashes.
void TestAccessReader::damagedFilesEndInAFailure() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.mdb"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out what is still buffered, before the reader opens the file.
    out.close();
    const auto [output, status] = AccessFiles::runReader(file, QString());
    QVERIFY2(status == 0 || status == 3, qPrintable(QStringLiteral("exit %1").arg(status)));
    const Streamed s = frames(output);
    QVERIFY2(s.problem.isEmpty(), qPrintable(s.problem));
    QVERIFY(!s.frames.isEmpty());
    const quint8 last = quint8(s.frames.last().type);
    QVERIFY(last == proto::Failure || last == proto::End);
    // Exit status and last frame must tell the same story: 3 with Failure, 0 with End.
    QCOMPARE(status, last == proto::Failure ? 3 : 0);
}

void TestAccessReader::brokenStreams_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray magic(proto::kMagic, sizeof proto::kMagic);
    QTest::newRow("no magic") << QByteArray("BVACC2\r\nZ\0\0\0\0", 13);
    QTest::newRow("unknown frame") << magic + QByteArray("Q\0\0\0\0", 5);
    // The four bytes after the type are the frame's length, lowest byte first: ff ff ff 7f claims
    // 2147483647 bytes.
    QTest::newRow("frame too large") << magic + QByteArray("R\xff\xff\xff\x7f", 5);
    // The frame holds 5 bytes: a text length of 9 in four bytes and then a single byte, so the
    // text would run 8 bytes past its frame.
    QTest::newRow("text past its frame") << magic + QByteArray("N\x05\0\0\0\x09\0\0\0a", 10);
    // The frame is complete, with its 5 bytes all there, so it is the state 7 at the start of the
    // cell that must be refused.
    QTest::newRow("bad cell state") << magic + QByteArray("R\x05\0\0\0\x07\0\0\0\0", 10);
}

void TestAccessReader::brokenStreams() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!frames(bytes).problem.isEmpty());
}

QTEST_GUILESS_MAIN(TestAccessReader)
#include "tst_accessreader.moc"
