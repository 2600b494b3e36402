/*
 * Feeds small vCard files held in memory to VCardReader and compares the rows it gives out with
 * the expected ones. The data functions fill tables with a file and its expected result, and Qt
 * Test runs the matching test function once for every table row. A run opens a QBuffer on the file
 * and pulls SourceRow values from next(): readsCards goes on until it returns false and flattens
 * each row with fieldsOf, while namesWhatFindsNoField reads the first card and looks at what was
 * left over.
 */
#include "exchange/CustomerColumns.h"
#include "exchange/VCardReader.h"

#include "TextTables.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

using namespace bv::exchange;
using bv::test::texts;

// One card read: its non-empty fields as "Header=value", in table order; a card with a problem starts with "!".
using Cards = QList<QStringList>;

// vCard files as phones, webmail and desktop address books write them.
class TestVCardReader : public QObject {
    Q_OBJECT
private slots:
    void readsCards_data();
    void readsCards();
    void namesWhatFindsNoField_data();
    void namesWhatFindsNoField();
};

namespace {

// Gives a braced list of texts the type Cards, so that it can stand in a chain of << operators. In
// readsCards the fetched variable of the same name hides this function.
Cards cards(std::initializer_list<std::initializer_list<const char*>> list) {
    return bv::test::textRows(list);
}

// Makes CR LF of each line feed, so the texts passed in must not hold CR LF already. An escaped
// break in a NOTE is a backslash and an n, and stays as it is. The text ends at its first NUL,
// which is why the UTF-16 row is put together without this.
QByteArray crlf(const char* text) {
    return QByteArray(text).replace("\n", "\r\n");
}

// Goes by field index, so the expected lists follow the column order and not the file: a mobile
// number read first still stands after the fax. A problem shows only as "!"; its wording is not
// compared.
QStringList fieldsOf(const SourceRow& row) {
    QStringList fields;
    if (!row.problem.isEmpty())
        fields << QStringLiteral("!");
    for (int f = 0; f < kCustomerFieldCount; ++f)
        if (!row.values[f].isEmpty())
            fields << headerName(f) + QLatin1Char('=') + row.values[f];
    return fields;
}

} // namespace

void TestVCardReader::readsCards_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Cards>("cards");
    QTest::addColumn<QList<qint64>>("lines");

    // The type decides the field, not the order: the work number gets Phone 1 although the mobile
    // one comes first, and the preferred e-mail overtakes the one before it. Unfolding takes away
    // the line break and one space, so the second space of "  in spring." remains between the
    // words. Of ORG only the part before the semicolon is expected.
    QTest::newRow("3.0 from a phone: types, groups, folded note, photo")
        << crlf("BEGIN:VCARD\n"
                "VERSION:3.0\n"
                "N:Smith;John;;;\n"
                "FN:John Smith\n"
                "ORG:Acme\\, Inc.;Sales\n"
                "TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\n"
                "TEL;type=WORK;type=VOICE:+1 555 0101\n"
                "TEL;type=HOME:+1 555 0102\n"
                "TEL;type=WORK;type=FAX:+1 555 0103\n"
                "EMAIL;type=INTERNET;type=HOME:js@home.example\n"
                "EMAIL;type=INTERNET;type=WORK;type=pref:john@acme.example\n"
                "item1.ADR;type=WORK;type=pref:;Suite 5;1 Main St;Springfield;IL;62701;USA\n"
                "item1.X-ABADR:us\n"
                "item2.URL;type=pref:http://acme.example\n"
                "NOTE:Met at the fair\\, 2025.\\nCall back; ask for Mary\n"
                "  in spring.\n"
                "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\n"
                " BBBB\n"
                "END:VCARD\n")
        << cards({{"First Name=John", "Last Name=Smith", "Phone 1=+1 555 0101", "Phone 2=+1 555 0102",
                   "Fax Line=+1 555 0103", "Mobile #=+1 555 0100", "Company=Acme, Inc.", "Web Site=http://acme.example",
                   "Email 1=john@acme.example", "Email 2=js@home.example", "Address1=1 Main St", "Address2=Suite 5",
                   "City=Springfield", "State=IL", "Zip Code=62701", "Country=USA",
                   "Note=Met at the fair, 2025.\nCall back; ask for Mary in spring."}})
        << QList<qint64>{1};

    // The "=" at the end of a line joins it to the next, so "l=" and "=E5ng" give "lång" in
    // ISO-8859-1. The ADR line names its encoding without "ENCODING=" and has no charset, yet
    // "=C3=B6" must come out as "ö". A home number goes to Phone 2 even with Phone 1 empty.
    QTest::newRow("2.1 quoted-printable with soft line breaks and charsets")
        << crlf("BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85berg;J=C3=B6rg;;;\n"
                "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg =C3=85berg\n"
                "TEL;CELL:0701234567\n"
                "TEL;HOME;VOICE:08-123456\n"
                "EMAIL;INTERNET:jorg@example.se\n"
                "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:F=F6rsta raden=0D=0Aandra raden med en l=\n"
                "=E5ng text\n"
                "ADR;WORK;QUOTED-PRINTABLE:;;Storgatan 1=0D=0A2 tr;G=C3=B6teborg;;411 01;Sverige\n"
                "END:VCARD\n")
        << cards({{"First Name=Jörg", "Last Name=Åberg", "Phone 2=08-123456", "Mobile #=0701234567",
                   "Email 1=jorg@example.se", "Address1=Storgatan 1\r\n2 tr", "City=Göteborg", "Zip Code=411 01",
                   "Country=Sverige", "Note=Första raden\r\nandra raden med en lång text"}})
        << QList<qint64>{1};

    QTest::newRow("4.0, several cards, quoted type list, tel URI, PREF")
        << crlf("BEGIN:VCARD\n"
                "VERSION:4.0\n"
                "FN:Ana Núñez\n"
                "N:Núñez;Ana;;;\n"
                "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+34-91-555-0101\n"
                "TEL;TYPE=cell;PREF=1:+34 600 000 000\n"
                "EMAIL;TYPE=work;PREF=2:ana.work@example.es\n"
                "EMAIL;PREF=1:ana@example.es\n"
                "ADR;TYPE=work:;;Calle Mayor 1;Madrid;;28013;España\n"
                "END:VCARD\n"
                "BEGIN:VCARD\n"
                "VERSION:4.0\n"
                "FN:Globex Corporation\n"
                "ORG:Globex Corporation\n"
                "EMAIL:info@globex.example\n"
                "END:VCARD\n")
        << cards({{"First Name=Ana", "Last Name=Núñez", "Phone 1=+34-91-555-0101", "Mobile #=+34 600 000 000",
                   "Email 1=ana@example.es", "Email 2=ana.work@example.es", "Address1=Calle Mayor 1", "City=Madrid",
                   "Zip Code=28013", "Country=España"},
                  {"Company=Globex Corporation", "Email 1=info@globex.example"}})
        << QList<qint64>{1, 11};

    // Without N the name is split at its last space: "Mary Ann Jones" gives "Mary Ann" and
    // "Jones". The tab is the fold mark and goes; the space after it belongs to the text.
    QTest::newRow("FN only, LF line ends, lower case, tab folding")
        << QByteArray("begin:vcard\nversion:3.0\nfn:Mary Ann\n\t Jones\nend:vcard\n")
        << cards({{"First Name=Mary Ann", "Last Name=Jones"}}) << QList<qint64>{1};

    // The encoder writes no byte order mark unless told to, so the row puts the two bytes FF FE in
    // front itself.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 LE with byte order mark")
        << QByteArray("\xFF\xFE", 2) +
               QByteArray(utf16.encode(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Öz;Çağla;;;\r\nEND:VCARD\r\n")))
        << cards({{"First Name=Çağla", "Last Name=Öz"}}) << QList<qint64>{1};

    // A lone FC byte is not valid UTF-8, so the reader has to fall back to a single-byte encoding,
    // where it is "ü".
    QTest::newRow("Windows-1252 without charset")
        << crlf("BEGIN:VCARD\nVERSION:2.1\nN:M\xFCller;J\xFCrgen\nEND:VCARD\n")
        << cards({{"First Name=Jürgen", "Last Name=Müller"}}) << QList<qint64>{1};

    // A BEGIN inside an open card ends that card with a problem but keeps its fields, and starts
    // the next one at its own line, here 3.
    QTest::newRow("card not closed before the next")
        << crlf("BEGIN:VCARD\nN:A;B;;;\nBEGIN:VCARD\nN:C;D;;;\nEND:VCARD\n")
        << cards({{"!", "First Name=B", "Last Name=A"}, {"First Name=D", "Last Name=C"}}) << QList<qint64>{1, 3};

    // The last line has no line end and must still be read: "D" and "C" arrive, with the problem
    // marked.
    QTest::newRow("card not closed at the end of the file")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nN:A;B;;;\nEND:VCARD\nBEGIN:VCARD\nN:C;D")
        << cards({{"First Name=B", "Last Name=A"}, {"!", "First Name=D", "Last Name=C"}}) << QList<qint64>{1, 5};

    // The agent's card is skipped as a whole: its name must not replace the real one, and its END
    // must not close the outer card. The broken lines are passed over without marking a problem.
    QTest::newRow("lines outside cards, broken lines, an agent card")
        << crlf("garbage\nBEGIN:VCARD\nno colon here\n:\nN\nAGENT:BEGIN:VCARD\nN:Agent;Secret\nEND:VCARD\n"
                "N:Real;Name\nEMAIL;TYPE=\"unclosed:x@y\nEND:VCARD\n")
        << cards({{"First Name=Name", "Last Name=Real"}}) << QList<qint64>{2};

    QTest::newRow("2.1 commas in an address are text, quoted-printable or not")
        << crlf("BEGIN:VCARD\n"
                "VERSION:2.1\n"
                "N:Weber;Anna\n"
                "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;Hinterhaus=2C 2. OG;Hauptstra=C3=9Fe 5=2C Hof;"
                "Berlin, Mitte;;10115;Deutschland\n"
                "END:VCARD\n")
        << cards({{"First Name=Anna", "Last Name=Weber", "Address1=Hauptstraße 5, Hof", "Address2=Hinterhaus, 2. OG",
                   "City=Berlin, Mitte", "Zip Code=10115", "Country=Deutschland"}})
        << QList<qint64>{1};

    // 444 is a second home number and finds Phone 2 taken. It must not move into the fax or mobile
    // field, so 555, though read last, still gets Fax Line.
    QTest::newRow("more numbers than phone fields: each typed number in its own field")
        << crlf("BEGIN:VCARD\n"
                "VERSION:3.0\n"
                "N:Kurz;Eva;;;\n"
                "TEL;TYPE=WORK,VOICE:111\n"
                "TEL;TYPE=HOME,VOICE:222\n"
                "TEL;TYPE=CELL:333\n"
                "TEL;TYPE=HOME,VOICE:444\n"
                "TEL;TYPE=WORK,FAX:555\n"
                "END:VCARD\n")
        << cards({{"First Name=Eva", "Last Name=Kurz", "Phone 1=111", "Phone 2=222", "Fax Line=555", "Mobile #=333"}})
        << QList<qint64>{1};

    QTest::newRow("empty file") << QByteArray() << cards({}) << QList<qint64>{};
}

void TestVCardReader::namesWhatFindsNoField_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("unplaced");

    // An unplaced entry is the property's name, its type in brackets if it has one, and its value.
    // Number 4 finds the home field taken by 2, and 6 the fax field taken by 5.
    QTest::newRow("a number beyond the phone fields, a second fax")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Kurz;Eva;;;\nTEL;TYPE=WORK:1\nTEL;TYPE=HOME:2\nTEL;TYPE=CELL:3\n"
                "TEL;TYPE=HOME:4\nTEL;TYPE=FAX:5\nTEL;TYPE=FAX:6\nEND:VCARD\n")
        << texts({"TEL (home): 4", "TEL (fax): 6"});
    // PRODID and UID are not reported, nor is FN beside N. The second address is given as it
    // stands in the file, semicolons included, but the photo's data is replaced by a short remark.
    QTest::newRow("properties without a field, a third e-mail, a second address, a photo")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Phone//EN\nUID:42\nN:Kurz;Eva;;;\nFN:Eva Kurz\n"
                "TITLE:Buyer\nBDAY:1990-01-02\nEMAIL:a@x.example\nEMAIL:b@x.example\nEMAIL:c@x.example\n"
                "ADR;TYPE=WORK:;;Main 1;Town;;;\nADR;TYPE=HOME:;;Side 2;Village;;;\n"
                "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\nEND:VCARD\n")
        << texts({"TITLE: Buyer", "BDAY: 1990-01-02", "EMAIL: c@x.example", "ADR (home): ;;Side 2;Village;;;",
                  "PHOTO: (binary data)"});
    QTest::newRow("everything placed")
        << crlf("BEGIN:VCARD\nVERSION:4.0\nN:Kurz;Eva;;;\nFN:Eva Kurz\nTEL:1\nEND:VCARD\n") << QStringList();
}

void TestVCardReader::namesWhatFindsNoField() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, unplaced);
    // The buffer works on the fetched array itself, without a copy, so the array has to outlive
    // the reader.
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    VCardReader reader(&buffer);
    SourceRow row;
    QVERIFY(reader.next(row));
    QCOMPARE(row.unplaced, unplaced);
    QCOMPARE(row.values.at(FirstName), QStringLiteral("Eva"));
}

void TestVCardReader::readsCards() {
    QFETCH(QByteArray, file);
    QFETCH(Cards, cards);
    QFETCH(QList<qint64>, lines);

    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    VCardReader reader(&buffer);
    Cards read;
    QList<qint64> readLines;
    // One row serves all cards, so a value that next() left over from the card before would show
    // up in the comparison.
    SourceRow row;
    while (reader.next(row)) {
        // A failed QCOMPARE returns from the test, so fieldsOf does not index past the end of a
        // short list.
        QCOMPARE(row.values.size(), kCustomerFieldCount);
        read << fieldsOf(row);
        readLines << row.line;
    }
    // Compared before the loop, which runs over the expected cards and would otherwise read past
    // the end when too few were read.
    QCOMPARE(read.size(), cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i)
        QCOMPARE(read[i], cards[i]);
    QCOMPARE(readLines, lines);
}

QTEST_GUILESS_MAIN(TestVCardReader)
#include "tst_vcardreader.moc"
