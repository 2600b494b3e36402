#include "ColumnGuess.h"

#include "CustomerColumns.h"

#include <QHash>

namespace bv::exchange {
namespace {

// Letters and digits only, folded: "E-mail Address" and "email address" are one name.
QString normalized(const QString& header) {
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
             "phone 1 value|tel|telefon|téléphone|company main phone|main phone"},
    {Phone2, "phone 2|phone2|home phone|business phone 2|other phone|phone 2 value|private phone|telefon privat"},
    {Phone3, "fax line|fax|phone3|business fax|work fax|home fax|fax number|telefax|phone 3 value"},
    {Phone4, "mobile #|mobile|mobile phone|cell|cell phone|cellular|mobile number|phone4|handy|mobil|"
             "phone 4 value|portable"},
    {Company, "company|organization|organisation|company name|organization 1 name|organization name|org|"
              "business|firma|société|empresa|employer"},
    {SiteF, "web site|website|web page|webpage|url|homepage|home page|business web page|personal web page|"
            "web|website 1 value|site|sitef|internet"},
    {Email1f, "email 1|email1|email|e mail|email address|e mail address|email 1 value|mail|primary email|"
              "work email|email1f|e mail 1|email1address"},
    {Email2f, "email 2|email2|e mail 2 address|email 2 address|email 2 value|other email|home email|email2f|"
              "secondary email|e mail 2"},
    {Address1, "address1|address 1|address|street|street address|business street|home street|address line 1|"
               "address 1 street|mailing address|strasse|straße|adresse|dirección|direccion|street 1"},
    {Address2, "address2|address 2|address line 2|business street 2|home street 2|street 2|address 1 extended "
               "address|address 2 street"},
    {City, "city|town|business city|home city|address 1 city|locality|ort|stadt|ville|ciudad"},
    {State, "state|province|region|business state|home state|address 1 region|county|state province|"
            "bundesland|estado"},
    {ZipCodesF, "zip code|zip|zipcode|postal code|postcode|business postal code|home postal code|"
                "address 1 postal code|zipcodesf|plz|postleitzahl|code postal|código postal|codigo postal|"
                "zip postal code"},
    {Country, "country|country region|business country|business country region|home country|address 1 country|"
              "land|pays|país|pais|nation"},
    {NoteF, "note|notes|notef|comment|comments|remarks|bemerkung|notiz"},
    {Memof, "memo|memof|description|details"},
};

const QHash<QString, int>& synonymTable() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const Synonyms& s : kSynonyms)
            for (const QString& name : QString::fromUtf8(s.names).split(QLatin1Char('|')))
                t.insert(normalized(name), s.field);
        for (int f = 0; f < kCustomerFieldCount; ++f) {
            t.insert(normalized(columnName(f)), f);
            t.insert(normalized(headerName(f)), f);
        }
        return t;
    }();
    return table;
}

} // namespace

int guessField(const QString& header) {
    return synonymTable().value(normalized(header), -1);
}

QList<int> guessMapping(const QStringList& headers) {
    QList<int> mapping;
    QList<bool> taken(kCustomerFieldCount, false);
    for (const QString& header : headers) {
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
