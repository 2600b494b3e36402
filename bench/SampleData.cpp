/*
 * Fills a database with made-up customers, their notes and one quick lead per customer. A
 * Generator with a constant seed draws from the lists of names and words, and createSampleDatabase
 * binds the results to three insert statements within one transaction. The draws form a single
 * stream, so adding, removing or moving one changes the rows that come after it. The two functions
 * that return search texts depend on the lists: one gives an entry of kLast, the other a text that
 * occurs in none of them.
 */
#include "SampleData.h"

#include "data/Connection.h"
#include "data/DateText.h"

#include <QRandomGenerator>
#include <QStringList>

namespace bv::bench {
namespace {

// Drawn at random, unlike the last names, which are dealt out in turn. The accented entries put
// text outside ASCII into the name and mail columns.
const QStringList kFirst = {"Anna",   "Ben",    "Chloé",  "Daniel",   "Emma",   "Émile",   "Fatima", "George", "Hannah",
                            "Ivan",   "Jörg",   "Karen",  "Liam",     "María",  "Noah",    "Olivia", "Pierre", "Quinn",
                            "Rachel", "Søren",  "Thomas", "Ursula",   "Victor", "Wendy",   "Xavier", "Yasmin", "Zoë",
                            "Aaron",  "Bianca", "Carlos", "Dana",     "Eli",    "Frances", "Greta",  "Hugo",   "Ingrid",
                            "James",  "Kenji",  "Laura",  "Mohammed", "Nina",   "Oscar",   "Priya",  "Raúl",   "Sophie",
                            "Tariq",  "Uma",    "Vera",   "William",  "Yusuf"};

// One hundred last names that share no run of six letters, so that a filter on one of them finds about 1%.
const QStringList kLast = {
    "Smith",     "Okafor",       "Müller",    "Johansson",  "Gómez",     "Nguyen",      "Kowalski",  "O'Brien",
    "Rossi",     "Dubois",       "Tanaka",    "Petrov",     "Andersen",  "Fernández",   "Murphy",    "Schneider",
    "Kim",       "Haddad",       "Lindqvist", "Moreau",     "Novak",     "Costa",       "Yilmaz",    "Papadakis",
    "Walsh",     "Ivanova",      "Bianchi",   "Horvath",    "Lefebvre",  "Sato",        "Khan",      "Jensen",
    "Martins",   "Quigley",      "Brennan",   "Zielinski",  "Hoffmann",  "Castillo",    "Nakamura",  "Olsen",
    "Reyes",     "Fischer",      "Kaminski",  "Leclerc",    "Ward",      "Abbott",      "Barker",    "Chavez",
    "Dunlop",    "Ellison",      "Fairchild", "Gallagher",  "Hargrove",  "Ingram",      "Jacobsen",  "Kearney",
    "Lomax",     "Merriweather", "Nolan",     "Ortega",     "Pickering", "Quaid",       "Radcliffe", "Sorensen",
    "Thornbury", "Underhill",    "Vasquez",   "Whitlock",   "Yardley",   "Zamora",      "Ashworth",  "Blackwood",
    "Cromwell",  "Delacroix",    "Everhart",  "Fitzgerald", "Grimaldi",  "Holloway",    "Iverson",   "Jablonski",
    "Kettering", "Langley",      "Montague",  "Northcott",  "Oyelaran",  "Prendergast", "Quennell",  "Rutherford",
    "Stanhope",  "Trevelyan",    "Upshaw",    "Villeneuve", "Wexford",   "Xiong",       "Yamamoto",  "Zborowski",
    "Acheson",   "Brightman",    "Cavendish", "Dorrington"};

const QStringList kCity = {"Springfield", "Riverton", "New York", "Lakeside", "Fairview",   "Georgetown", "Salem",
                           "Madison",     "Ashland",  "Clinton",  "Franklin", "Greenville", "Bristol",    "Oxford",
                           "Málaga",      "Hudson",   "Kingston", "Milford",  "München",    "Zürich"};
const QStringList kStreet = {"Maple Street", "Oak Avenue",  "Pine Road",   "Cedar Lane",  "Elm Drive",
                             "Birch Way",    "Main Street", "High Street", "Church Road", "Mill Lane"};
const QStringList kStatus = {"New", "Called back", "Meeting booked", "Quote sent", "Won", "Lost"};
const QStringList kWords = {"customer", "asked",   "about", "the",     "new",  "price",   "list",    "for",   "spring",
                            "delivery", "call",    "back",  "next",    "week", "prefers", "email",   "order", "invoice",
                            "paid",     "samples", "sent",  "meeting", "on",   "Tuesday", "discount"};

// Owns the random state. A copy would repeat the draws of its source, so one object has to serve
// the whole fill.
class Generator {
public:
    explicit Generator(quint32 seed)
        : m_random(seed) {}
    // Gives 0 to n - 1, because bounded() leaves out its upper limit; n has to be positive. A test
    // such as below(3) == 0 therefore holds for about one draw in three.
    int below(int n) { return int(m_random.bounded(quint32(n))); }
    // The list must not be empty, and the reference is good only while the list keeps that entry.
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }
    // Builds text digit by digit instead of formatting a number, so leading zeros survive:
    // digits(5) can give "00417".
    QString digits(int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + below(10));
        return s;
    }
    QString phone() { return QStringLiteral("(%1) %2-%3").arg(digits(3), digits(3), digits(4)); }
    // Both limits are included: sentence(2, 8) computes 2 + below(7), which is 2 to 8 words. A
    // word may come up more than once.
    QString sentence(int minWords, int maxWords) {
        const int n = minWords + below(maxWords - minWords + 1);
        QStringList words;
        for (int i = 0; i < n; ++i)
            words.append(pick(kWords));
        QString s = words.join(QLatin1Char(' '));
        // Without words there is no first character to change, and the result is just the full
        // stop.
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        return s + QLatin1Char('.');
    }

private:
    QRandomGenerator m_random;
};

} // namespace

// Has to remain an entry of kLast. It stands at index 1, so customers 1, 101, 201 and so on get
// it, which makes 10 of 1000.
QString onePercentLastName() {
    return QStringLiteral("Okafor");
}

// New list entries and fixed texts must not contain these letters in a row, or a search meant to
// find nothing would find rows.
QString absentText() {
    return QStringLiteral("Qzxqj");
}

SampleSize createSampleDatabase(const ConnectionSettings& settings, int customers) {
    Generator g(20261215);
    SampleSize size;
    size.customers = customers;
    Connection c(settings);
    c.open();
    // One transaction spans all the inserts, and the commit comes only after the last customer, so
    // an exception on the way leaves the function before anything is committed.
    Connection::Transaction t(c);
    // The bind calls in the loop follow the order of these 19 columns; a column added here needs
    // its value at the same position there.
    const Statement customer(
        "insert into ContactInfo ([FirstName], [LastName], [phone1], [phone2], [phone3], [phone4], [Email1f], "
        "[Email2f], [Address1], [Address2], [City], [State], [zipcodesF], [Country], [NoteF], [MemoF], [SiteF], "
        "[Company], [Modified]) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const Statement note("insert into LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, Modified, "
                         "ContactID) values (?, ?, ?, ?, ?, ?)");
    const Statement lead("insert into QuickLead ([Name],[Phone],[Email],[Lead],[Modified],[Status]) "
                         "values (?, ?, ?, ?, ?, ?)");
    QDateTime when(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < customers; ++i) {
        const QString first = g.pick(kFirst);
        // Taking turns instead of drawing gives exact shares: with 100 names, 1000 customers hold
        // each name 10 times.
        const QString last = kLast.at(i % kLast.size());
        const QString company = g.below(3) == 0 ? QString() : last + QStringLiteral(" & Sons Ltd");
        // The apostrophe is dropped and the loop index keeps the addresses distinct: Anna O'Brien
        // as customer 7 gets "anna.obrien7" before the at sign.
        const QString mail = first.toLower() + QLatin1Char('.') + QString(last).remove(QLatin1Char('\'')).toLower() +
                             QString::number(i) + QStringLiteral("@example.com");
        // Moves the clock on by 1 minute 37 seconds per customer, so the first one is stamped
        // 08:01:37. The customer's notes and lead share the stamp.
        when = when.addSecs(97);
        const QString stamp = DateText::stored(when);
        // Binding to a copy leaves the template without values for the next customer.
        Statement s = customer;
        s.bind(first).bind(last).bind(g.phone()).bind(g.below(2) ? g.phone() : QString());
        s.bind(g.below(4) == 0 ? g.phone() : QString()).bind(g.below(2) ? g.phone() : QString());
        s.bind(mail).bind(g.below(3) == 0 ? QStringLiteral("info@example.org") : QString());
        s.bind(QString::number(1 + g.below(9999)) + QLatin1Char(' ') + g.pick(kStreet));
        s.bind(g.below(4) == 0 ? QStringLiteral("Suite ") + g.digits(3) : QString());
        s.bind(g.pick(kCity)).bind(QStringLiteral("NY")).bind(g.digits(5)).bind(QStringLiteral("USA"));
        s.bind(g.sentence(2, 8)).bind(g.below(2) ? g.sentence(4, 16) : QString());
        s.bind(company.isEmpty() ? QString() : QStringLiteral("www.example.com"));
        s.bind(company).bind(stamp);
        c.execute(s);
        // Read before the notes are inserted, since they need the customer's id and are inserts
        // themselves.
        const qint64 id = c.lastInsertId();

        const int notes = 1 + g.below(3);
        for (int n = 0; n < notes; ++n) {
            Statement sn = note;
            sn.bind(QStringLiteral("Call ") + QString::number(n + 1)).bind(g.sentence(8, 40)).bind(g.sentence(1, 6));
            sn.bind(first + QStringLiteral(", ") + last + QStringLiteral(", ") + company).bind(stamp).bind(id);
            c.execute(sn);
            ++size.notes;
        }
        Statement sl = lead;
        sl.bind(first + QLatin1Char(' ') + last).bind(g.phone()).bind(mail).bind(g.sentence(4, 20)).bind(stamp);
        sl.bind(g.pick(kStatus));
        c.execute(sl);
        ++size.leads;
    }
    t.commit();
    return size;
}

} // namespace bv::bench
