/*
 * Matches a table's column headers to customer fields by name. Each header is reduced to its
 * folded letters and digits and looked up whole in a hash built once from the synonyms, the column
 * names and the list's own headers. A header row is mapped from left to right: a numbered phone
 * value column whose label column is also present gets a by-label code, and the others go through
 * the hash, where a field already given to an earlier column is refused. Turning a label's text
 * into a phone field is a separate lookup.
 */
#include "ColumnGuess.h"

#include "CustomerColumns.h"

#include <QHash>
#include <QRegularExpression>

namespace bv::exchange {
namespace {

// Letters and digits only, folded: "E-mail Address" and "email address" are one name.
QString normalized(const QString& header) {
    // Accents stay, since an accented letter is still a letter: "Prénom" becomes "prénom" and not
    // "prenom", which is why the synonyms list both spellings.
    QString out;
    for (QChar c : header)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

struct Synonyms {
    int field;
    const char* names;
};

// Names as written by spreadsheet templates, webmail and phone address books, and mail programs, separated
// by '|'; they are compared normalized.
constexpr Synonyms kSynonyms[] = {
    {FirstName, "first name|firstname|given name|first|forename|vorname|prénom|prenom|nombre|name first"},
    {LastName, "last name|lastname|family name|surname|last|nachname|nom|apellido|apellidos|name last"},
    {Phone1, "phone 1|phone1|phone|telephone|phone number|business phone|work phone|primary phone|"
             "phone 1 value|tel|telefon|téléphone|company main phone|main phone|work phone"},
    {Phone2, "phone 2|phone2|home phone|business phone 2|other phone|phone 2 value|private phone|telefon privat"},
    {Phone3, "fax line|fax|phone3|business fax|work fax|home fax|fax number|telefax"},
    {Phone4, "mobile #|mobile|mobile phone|cell|cell phone|cellular|mobile number|phone4|handy|mobil|"
             "portable|mobile number"},
    {Company, "company|organization|organisation|company name|organization 1 name|organization name|org|"
              "business|firma|société|empresa|employer"},
    {SiteF, "web site|website|web page|webpage|url|homepage|home page|business web page|personal web page|"
            "web|website 1 value|site|sitef|internet|web page 1|webseite|homepage 1"},
    {Email1f, "email 1|email1|email|e mail|email address|e mail address|email 1 value|mail|primary email|"
              "work email|email1f|e mail 1|email1address"},
    {Email2f, "email 2|email2|e mail 2 address|email 2 address|email 2 value|other email|home email|email2f|"
              "secondary email|e mail 2"},
    {Address1, "address1|address 1|address|street|street address|business street|home street|address line 1|"
               "address 1 street|mailing address|strasse|straße|adresse|dirección|direccion|street 1|home address|"
               "work address|business address"},
    {Address2, "address2|address 2|address line 2|business street 2|home street 2|street 2|address 1 extended "
               "address|address 2 street|home address 2|work address 2|business address 2"},
    {City, "city|town|business city|home city|work city|address 1 city|locality|ort|stadt|ville|ciudad"},
    {State, "state|province|region|business state|home state|address 1 region|county|state province|"
            "bundesland|estado|work state"},
    {ZipCodesF, "zip code|zip|zipcode|postal code|postcode|business postal code|home postal code|"
                "address 1 postal code|zipcodesf|plz|postleitzahl|code postal|código postal|codigo postal|"
                "zip postal code|home zipcode|home zip code|work zipcode|work zip code|business zip code"},
    {Country, "country|country region|business country|business country region|home country|address 1 country|"
              "land|pays|país|pais|nation|work country"},
    {NoteF, "note|notes|notef|comment|comments|remarks|bemerkung|notiz"},
    {Memof, "memo|memof|description|details"},
};

// Built on the first call and then kept; the initialization of a local static runs once even when
// several threads arrive together.
const QHash<QString, int>& synonymTable() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const Synonyms& s : kSynonyms)
            for (const QString& name : QString::fromUtf8(s.names).split(QLatin1Char('|')))
                t.insert(normalized(name), s.field);
        // These go in after the synonyms because a later insert replaces an earlier one: a column
        // name or header that is also a synonym ends up naming its own field.
        for (int f = 0; f < kCustomerFieldCount; ++f) {
            t.insert(normalized(columnName(f)), f);
            t.insert(normalized(headerName(f)), f);
        }
        return t;
    }();
    return table;
}

// The column that labels a phone value column of the name "Phone 1 - Value", as Google's exports have them:
// "Phone 1 - Label" (or "- Type" in older exports), or -1.
int labelColumnFor(const QStringList& headers, const QString& valueHeader) {
    // The pattern sees the normalized header: "Phone 2 - Value" is "phone2value", and the captures
    // "phone" and "2" then lead to "phone2label" or "phone2type". A plain "Phone" has no number
    // and does not match.
    static const QRegularExpression value(QStringLiteral("^(phone|telephone)(\\d+)value$"));
    const QRegularExpressionMatch m = value.match(normalized(valueHeader));
    if (!m.hasMatch())
        return -1;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QString h = normalized(headers[i]);
        if (h == m.captured(1) + m.captured(2) + QStringLiteral("label") ||
            h == m.captured(1) + m.captured(2) + QStringLiteral("type"))
            return int(i);
    }
    return -1;
}

} // namespace

// The whole normalized name has to match; a header that merely contains a known name gives -1.
int guessField(const QString& header) {
    return synonymTable().value(normalized(header), -1);
}

// The order of the tests matters: "Home Fax" has to be found as a fax before its "home" is looked
// at. An empty or unknown label falls through to Phone1.
int phoneFieldOfLabel(const QString& label) {
    const QString l = normalized(label);
    if (l.contains(QStringLiteral("fax")))
        return Phone3;
    for (const char* mobile : {"mobile", "cell", "handy", "mobil", "iphone", "portable"})
        if (l.contains(QLatin1String(mobile)))
            return Phone4;
    if (l.startsWith(QStringLiteral("home")) || l == QStringLiteral("private") || l == QStringLiteral("privat"))
        return Phone2;
    return Phone1;
}

// The result has one entry per header in the same order, so its index is the column's index.
// "Email", "E-mail", "City" give Email1f, -1, City.
QList<int> guessMapping(const QStringList& headers) {
    QList<int> mapping;
    QList<bool> taken(kCustomerFieldCount, false);
    for (const QString& header : headers) {
        // Tested before the synonyms, because "Phone 1 - Value" is also a synonym of Phone1 and
        // would be tied to that field whatever its label says. Such a column marks no field as
        // taken, since its field differs from row to row.
        const int label = labelColumnFor(headers, header);
        if (label >= 0) {
            mapping << phoneByLabel(label);
            continue;
        }
        int field = guessField(header);
        if (field >= 0 && taken[field])
            field = -1;
        if (field >= 0)
            taken[field] = true;
        mapping << field;
    }
    return mapping;
}

} // namespace bv::exchange
