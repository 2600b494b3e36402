# One interface target that carries the language level, warnings and Qt strictness for every target.
add_library(brelvane_options INTERFACE)
target_compile_features(brelvane_options INTERFACE cxx_std_20)
target_compile_options(brelvane_options INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${BRELVANE_WERROR}>:-Werror>)
target_compile_definitions(brelvane_options INTERFACE
    QT_NO_CONTEXTLESS_CONNECT QT_USE_QSTRINGBUILDER QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    # Nothing deprecated in the Qt the program is built with (Debian 12's 6.4); later Qt spells it UP_TO.
    QT_DISABLE_DEPRECATED_BEFORE=0x060400 QT_DISABLE_DEPRECATED_UP_TO=0x060400)

# The program's own code converts between bytes and text only where it says so: no implicit conversion of a
# char* or a QByteArray to a QString, or back. The tests' data tables are written with plain literals and
# stay without it.
add_library(brelvane_strict INTERFACE)
target_compile_definitions(brelvane_strict INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)

if(BRELVANE_SANITIZE)
    target_compile_options(brelvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                      -fno-sanitize-recover=undefined)
    target_link_options(brelvane_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzzer's coverage reaches into the program's own code: the statements, the caseless LIKE and collation.
if(BRELVANE_FUZZ)
    target_compile_options(brelvane_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
