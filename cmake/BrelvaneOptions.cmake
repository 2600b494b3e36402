# One interface target that carries the language level, warnings and Qt strictness for every target.
add_library(brelvane_options INTERFACE)
target_compile_features(brelvane_options INTERFACE cxx_std_20)
target_compile_options(brelvane_options INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor
    $<$<BOOL:${BRELVANE_WERROR}>:-Werror>)
target_compile_definitions(brelvane_options INTERFACE
    QT_NO_CONTEXTLESS_CONNECT QT_USE_QSTRINGBUILDER)

if(BRELVANE_SANITIZE)
    target_compile_options(brelvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                      -fno-sanitize-recover=undefined)
    target_link_options(brelvane_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzzer's coverage reaches into the program's own code: the statements, the caseless LIKE and collation.
if(BRELVANE_FUZZ)
    target_compile_options(brelvane_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
