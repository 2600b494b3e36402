/*
 * Turns an address as a user writes it into a checked web URL and hands it on for opening, to the
 * desktop or to the replacement that urlOpener holds.
 */
#include "Desktop.h"

#include <QDesktopServices>

namespace bv {
namespace {

std::function<bool(const QUrl&)>& urlOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

QUrl Desktop::webUrl(const QString& address) {
    const QString text = address.trimmed();
    QUrl url(text, QUrl::StrictMode);
    // An address given without its scheme ("www.example.com") is a web address.
    if (url.isValid() && url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

bool Desktop::openWebAddress(const QString& address) {
    const QUrl url = webUrl(address);
    if (!url.isValid())
        return false;
    // An empty std::function tests false, so the desktop opens the URL unless a replacement is
    // set.
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void Desktop::setUrlOpener(std::function<bool(const QUrl&)> opener) {
    urlOpener() = std::move(opener);
}

} // namespace bv
