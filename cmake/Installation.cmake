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
