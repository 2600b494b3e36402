#include "PgAddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace bv::PgAddress {
namespace {

// The passwords written into the address itself (postgresql://user:secret@host/db or ?password=secret), as
// typed and decoded; found by hand because libpq echoes an address it cannot parse, and such an address is
// no valid URL either.
QStringList secretsOf(const QString& target) {
    QStringList typed;
    const qsizetype scheme = target.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype start = scheme + 3;
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        qsizetype end = target.indexOf(authorityEnd, start);
        if (end < 0)
            end = target.size();
        const qsizetype at = target.lastIndexOf(QLatin1Char('@'), end - 1);
        const qsizetype colon = target.indexOf(QLatin1Char(':'), start);
        if (at > start && colon >= 0 && colon < at)
            typed << target.mid(colon + 1, at - colon - 1);
    }
    static const QRegularExpression parameter(QStringLiteral("[?&]password=([^&#]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = parameter.globalMatch(target); it.hasNext();)
        typed << it.next().captured(1);
    QStringList secrets;
    for (const QString& secret : typed) {
        if (!secret.isEmpty())
            secrets << secret << QUrl::fromPercentEncoding(secret.toUtf8());
    }
    return secrets;
}

} // namespace

bool isServer(const QString& target) {
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString withoutSecrets(QString text, const QString& target) {
    for (const QString& secret : secretsOf(target))
        text.replace(secret, QLatin1String("****"));
    return text;
}

QString display(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return withoutSecrets(url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : target, target);
}

} // namespace bv::PgAddress
