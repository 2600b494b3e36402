#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace bv {

// What the program asks of the user's desktop beyond its own windows.
class Desktop {
public:
    // Opens a web address in the user's web browser through the desktop's URL opener. Only a valid http or
    // https address with a host is handed over, and it goes as a URL, never as command text, so no address
    // can start anything but the browser. False when the address was refused or the opener failed.
    static bool openWebAddress(const QString& address);

    // The http(s) URL for an address ("www.example.com" means http://www.example.com); invalid when the
    // address is anything else or is not a well-formed URL (blanks inside, for one).
    static QUrl webUrl(const QString& address);

    // Tests take the opening over and record what would have been opened.
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);
};

} // namespace bv
