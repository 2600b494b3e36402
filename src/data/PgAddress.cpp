#include "PgAddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <map>
#include <optional>

namespace bv::PgAddress {
namespace {

// Where the authority holds a password: the ":secret" of postgresql://user:secret@host. The user part ends at
// the last '@' before the path (or, in an address without one, before its parameters), so that a '?' or an
// '@' typed into the password stays in it. Found by hand because libpq echoes an address it cannot parse, and
// such an address is no valid URL either.
struct Span {
    qsizetype from = 0;
    qsizetype length = 0;
};
std::optional<Span> authorityPassword(const QString& target) {
    const qsizetype scheme = target.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return std::nullopt;
    const qsizetype start = scheme + 3;
    static const QRegularExpression parametersStart(QStringLiteral("[?#]"));
    qsizetype end = target.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = target.indexOf(parametersStart, start);
    if (end < 0)
        end = target.size();
    const qsizetype at = target.lastIndexOf(QLatin1Char('@'), end - 1);
    const qsizetype colon = target.indexOf(QLatin1Char(':'), start);
    if (at > start && colon >= 0 && colon < at)
        return Span{colon, at - colon};
    return std::nullopt;
}

// libpq decodes a parameter's name as it decodes its value: "pass%77ord=" names the password too.
bool isPasswordParameter(const QString& parameter) {
    const QString name = QUrl::fromPercentEncoding(parameter.section(QLatin1Char('='), 0, 0).toUtf8());
    return name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

// The passwords written into the address (user:secret@host, ?password=secret), as typed.
QStringList secretsOf(const QString& target) {
    QStringList secrets;
    if (const std::optional<Span> span = authorityPassword(target))
        secrets << target.mid(span->from + 1, span->length - 1);
    static const QRegularExpression parameter(QStringLiteral("[?&]password=([^&#]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = parameter.globalMatch(target); it.hasNext();)
        secrets << it.next().captured(1);
    return secrets;
}

// The connection parameters that libpq reads from the address; empty when it cannot read it.
std::map<QString, QString> parametersOf(const QString& target) {
    std::map<QString, QString> parameters;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(target.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return parameters;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val)
            parameters[QString::fromUtf8(o->keyword)] = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    return parameters;
}

} // namespace

bool isServer(const QString& target) {
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString withoutSecrets(QString text, const QString& target) {
    QStringList secrets = secretsOf(target);
    secrets << passwordOf(target); // as libpq reads it, also from a parameter whose name is percent-encoded
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, QLatin1String("****"));
        text.replace(QUrl::fromPercentEncoding(secret.toUtf8()), QLatin1String("****"));
    }
    return text;
}

QString display(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return withoutSecrets(url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : target, target);
}

QString passwordOf(const QString& target) {
    const auto parameters = parametersOf(target);
    const auto password = parameters.find(QStringLiteral("password"));
    return password == parameters.end() ? QString() : password->second;
}

QString withoutPassword(const QString& target) {
    QString address = target;
    if (const std::optional<Span> span = authorityPassword(address))
        address.remove(span->from, span->length);
    // With the authority's password gone, the first '?' starts the parameters.
    const qsizetype queryStart = address.indexOf(QLatin1Char('?'));
    if (queryStart >= 0) {
        qsizetype queryEnd = address.indexOf(QLatin1Char('#'), queryStart);
        if (queryEnd < 0)
            queryEnd = address.size();
        QStringList kept;
        for (const QString& parameter : address.mid(queryStart + 1, queryEnd - queryStart - 1).split(QLatin1Char('&')))
            if (!isPasswordParameter(parameter))
                kept << parameter;
        const QString query = kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&'));
        address.replace(queryStart, queryEnd - queryStart, query);
    }
    return address;
}

QString passwordEntry(const QString& target) {
    auto parameters = parametersOf(target);
    if (parameters.empty())
        return {};
    const QString user = parameters[QStringLiteral("user")];
    const QString host = parameters[QStringLiteral("host")];
    const QString port = parameters[QStringLiteral("port")];
    const QString database = parameters[QStringLiteral("dbname")];
    return QStringLiteral("postgresql://%1%2:%3/%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), host.isEmpty() ? QStringLiteral("localhost") : host,
             port.isEmpty() ? QStringLiteral("5432") : port, database.isEmpty() ? user : database);
}

} // namespace bv::PgAddress
