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

# Release builds, the Debian package's among them, are hardened as Debian hardens its own packages
# (dpkg-buildflags, hardening=+all): libc calls checked against the sizes the compiler knows (_FORTIFY_SOURCE=2,
# active because Release optimises), the stack protector, relocations read-only and bound at start (relro,
# now), and position-independent executables for address space layout randomisation. Qt has its users compile
# with -fPIC, which is position independent too; -pie makes the link of an executable one. Stack clash
# protection and control-flow protection are what Debian adds after Debian 12; the latter takes effect only
# where the C library's start files are marked for it too, which Debian 12's are not. The SQLCipher library
# takes the same flags (cmake/SqlCipher.cmake); the sanitizer, fuzzer and test builds are not Release builds.
add_library(brelvane_hardening INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(CheckCXXCompilerFlag)
    set(hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "BRELVANE_HAS${flag}" known)
        check_cxx_compiler_flag(${flag} ${known})
        if(${known})
            list(APPEND hardening_compile ${flag})
        endif()
    endforeach()
    target_compile_options(brelvane_hardening INTERFACE "$<$<CONFIG:Release>:${hardening_compile}>")
    target_link_options(brelvane_hardening INTERFACE
        "$<$<CONFIG:Release>:-Wl,-z,relro;-Wl,-z,now>"
        "$<$<AND:$<CONFIG:Release>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-pie>")
endif()
target_link_libraries(brelvane_options INTERFACE brelvane_hardening)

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
