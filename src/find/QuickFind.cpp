/*
 * Gives the column captions of a record kind from the shared column tables, and passes a search on
 * to the connection's FindEngine once the typed text is split into words.
 */
#include "QuickFind.h"

#include "data/Columns.h"
#include "data/FindWords.h"

namespace bv {

QStringList QuickFind::columns(Kind kind) {
    // KindCount itself is refused too, since it is no kind.
    if (kind < 0 || kind >= KindCount)
        return {};
    const columns::Kind& k = columns::kind(RecordKind(kind));
    QStringList captions;
    for (const columns::FoundColumn& found : k.found) {
        const std::string_view caption = columns::caption(k, found);
        captions << QString::fromLatin1(caption.data(), qsizetype(caption.size()));
    }
    // The customer caption comes last, after those of k.found.
    if (!k.foundCustomerCaption.empty())
        captions << QString::fromLatin1(k.foundCustomerCaption.data(), qsizetype(k.foundCustomerCaption.size()));
    return captions;
}

QuickFind::Results QuickFind::search(Connection& connection, const QString& typed, const std::atomic<bool>* cancel,
                                     int limit) {
    const FindWords words(typed);
    if (words.isEmpty())
        return {};
    return FindEngine::of(connection)->search(typed, words, cancel, limit);
}

} // namespace bv
