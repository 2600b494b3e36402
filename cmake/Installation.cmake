# Values of an installation: the maker's addresses and names shown in captions, messages and the tray tip.
# A packager sets them at configure time (-DBRELVANE_VENDOR_WEB_ADDRESS=...); the defaults are neutral examples.
set(BRELVANE_VENDOR_WEB_ADDRESS "https://www.example.com" CACHE STRING "Maker's web address")
set(BRELVANE_SUPPORT_EMAIL "support@example.com" CACHE STRING "Support e-mail address")
set(BRELVANE_AUTHOR_CREDIT "Brelvane developers" CACHE STRING "Author credit in the About box")
set(BRELVANE_AUTHOR_EMAIL "author@example.com" CACHE STRING "Author e-mail address")
set(BRELVANE_SUGGESTIONS_EMAIL "suggestions@example.com" CACHE STRING "Address for suggestions")
set(BRELVANE_SALES_EMAIL "sales@example.com" CACHE STRING "Address for custom programming requests")
set(BRELVANE_SHORTCUT_NAME "Brelvane" CACHE STRING "Name of the installed program shortcut")
# The program's id in software centres (AppStream): the maker's domain reversed, then the program's name.
set(BRELVANE_APP_ID "com.example.Brelvane" CACHE STRING "AppStream id of the program")

# The Debian package's Maintainer field, and the name under each entry of its changelog (BRELVANE_MAINTAINER):
# the person or office that builds and answers for the package, as "Name <address>". Set, the cache variable
# BRELVANE_PACKAGE_MAINTAINER gives it; empty, it comes from DEBFULLNAME and DEBEMAIL at each configure, as
# Debian's own tools (dch) take it; without those it is an address under the reserved top-level domain
# .invalid (RFC 2606): plainly no mailbox, rather than a guessed company domain.
set(BRELVANE_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\" (empty: DEBFULLNAME and DEBEMAIL)")
if(BRELVANE_PACKAGE_MAINTAINER)
    set(BRELVANE_MAINTAINER "${BRELVANE_PACKAGE_MAINTAINER}")
elseif("$ENV{DEBEMAIL}" MATCHES "<.+>")
    set(BRELVANE_MAINTAINER "$ENV{DEBEMAIL}")
elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(BRELVANE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(BRELVANE_MAINTAINER "${BRELVANE_AUTHOR_CREDIT} <maintainer-not-set@brelvane.invalid>")
endif()
if(NOT BRELVANE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "The package's maintainer must read \"Name <address>\", not \"${BRELVANE_MAINTAINER}\"")
endif()
# The Debian package's Homepage field: the program's public web page. Empty, the package has no Homepage field
# (Debian makes it optional), which is honest while the program has no such page.
set(BRELVANE_PACKAGE_HOMEPAGE "" CACHE STRING "Web page named in the Debian package's Homepage field (empty: none)")
