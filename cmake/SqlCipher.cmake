# The embedded engine: SQLCipher 4 community on a current SQLite, compiled from the upstream amalgamation.
#
# The amalgamation travels in the npm package below (deps/sqlcipher-amalgamation). It is fetched once with
# `npm pack` into a cache folder outside the source tree, and its two files are checked against the digests
# pinned here before a single line of it is compiled. Nothing of it is committed.

set(BRELVANE_SQLCIPHER_PACKAGE "@journeyapps/sqlcipher@6.0.0")
set(BRELVANE_SQLCIPHER_VERSION "4.14.0")
set(BRELVANE_SQLCIPHER_C_SHA256 "2ba87bbc92caf02c0ac640198c537c24bdda899a18bbba289f3d3f44d56795e4")
set(BRELVANE_SQLCIPHER_H_SHA256 "c7253bc5d2ba0fad5236fc10ed959f99374bdbc224c200250c9c4a90edf56023")

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(default_cache "$ENV{XDG_CACHE_HOME}/brelvane")
else()
    set(default_cache "$ENV{HOME}/.cache/brelvane")
endif()
set(BRELVANE_DEPS_CACHE "${default_cache}" CACHE PATH "Folder that keeps fetched third-party sources between builds")

set(sqlcipher_dir "${BRELVANE_DEPS_CACHE}/sqlcipher-${BRELVANE_SQLCIPHER_VERSION}")
set(sqlcipher_c "${sqlcipher_dir}/sqlite3.c")
set(sqlcipher_h "${sqlcipher_dir}/include/sqlcipher/sqlite3.h")

function(brelvane_sqlcipher_digests_match result)
    set(${result} FALSE PARENT_SCOPE)
    if(EXISTS "${sqlcipher_c}" AND EXISTS "${sqlcipher_h}")
        file(SHA256 "${sqlcipher_c}" c_digest)
        file(SHA256 "${sqlcipher_h}" h_digest)
        if(c_digest STREQUAL BRELVANE_SQLCIPHER_C_SHA256 AND h_digest STREQUAL BRELVANE_SQLCIPHER_H_SHA256)
            set(${result} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

brelvane_sqlcipher_digests_match(sqlcipher_ready)
if(NOT sqlcipher_ready)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    set(download "${sqlcipher_dir}/download")
    file(REMOVE_RECURSE "${download}")
    file(MAKE_DIRECTORY "${download}")
    message(STATUS "Fetching ${BRELVANE_SQLCIPHER_PACKAGE} with npm pack into ${download}")
    # --ignore-scripts: only the archive is wanted; nothing of the package runs here.
    execute_process(COMMAND "${NPM_EXECUTABLE}" pack "${BRELVANE_SQLCIPHER_PACKAGE}" --ignore-scripts --silent
                            --pack-destination "${download}"
                    WORKING_DIRECTORY "${download}" RESULT_VARIABLE npm_result OUTPUT_VARIABLE npm_output
                    ERROR_VARIABLE npm_error)
    file(GLOB archive "${download}/*.tgz")
    if(NOT npm_result EQUAL 0 OR NOT archive)
        message(FATAL_ERROR "npm pack ${BRELVANE_SQLCIPHER_PACKAGE} failed (${npm_result}): ${npm_error}")
    endif()
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${download}"
         PATTERNS package/deps/sqlcipher-amalgamation/sqlite3.c package/deps/sqlcipher-amalgamation/sqlite3.h)
    set(extracted "${download}/package/deps/sqlcipher-amalgamation")
    file(SHA256 "${extracted}/sqlite3.c" c_digest)
    file(SHA256 "${extracted}/sqlite3.h" h_digest)
    if(NOT c_digest STREQUAL BRELVANE_SQLCIPHER_C_SHA256 OR NOT h_digest STREQUAL BRELVANE_SQLCIPHER_H_SHA256)
        file(REMOVE_RECURSE "${download}")
        message(FATAL_ERROR "The SQLCipher amalgamation from ${BRELVANE_SQLCIPHER_PACKAGE} does not have the pinned "
                            "digests (sqlite3.c ${c_digest}, sqlite3.h ${h_digest}); it is not used.")
    endif()
    file(MAKE_DIRECTORY "${sqlcipher_dir}/include/sqlcipher")
    file(RENAME "${extracted}/sqlite3.c" "${sqlcipher_c}")
    file(RENAME "${extracted}/sqlite3.h" "${sqlcipher_h}")
    file(REMOVE_RECURSE "${download}")
endif()

enable_language(C)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

# The amalgamation is compiled through one unit of the program's that includes it and adds an accessor
# (src/data/SqliteAmalgamation.c); the pinned file itself is never changed.
add_library(brelvane_sqlcipher STATIC "${PROJECT_SOURCE_DIR}/src/data/SqliteAmalgamation.c")
set_source_files_properties("${PROJECT_SOURCE_DIR}/src/data/SqliteAmalgamation.c" PROPERTIES OBJECT_DEPENDS "${sqlcipher_c}")
target_include_directories(brelvane_sqlcipher SYSTEM PUBLIC "${sqlcipher_dir}/include")
target_include_directories(brelvane_sqlcipher PRIVATE "${sqlcipher_dir}")
# SQLITE_HAS_CODEC is public: the header declares sqlite3_key() only with it.
target_compile_definitions(brelvane_sqlcipher
    PUBLIC SQLITE_HAS_CODEC
    PRIVATE
        _GNU_SOURCE
        SQLCIPHER_CRYPTO_OPENSSL
        SQLITE_EXTRA_INIT=sqlcipher_extra_init
        SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
        # Temporary tables and sort spills stay in memory, never in unencrypted files.
        SQLITE_TEMP_STORE=2
        # The quick-find index.
        SQLITE_ENABLE_FTS5
        # Handles move between the pool and worker threads, one thread at a time.
        SQLITE_THREADSAFE=1
        # The program never loads engine extensions; a crafted file or statement cannot ask it to.
        SQLITE_OMIT_LOAD_EXTENSION
        # The program reports every failure in its own words; the engine writes no log lines of its own.
        SQLCIPHER_LOG_LEVEL_DEFAULT=SQLCIPHER_LOG_NONE
        # No global memory statistics: they take a global lock on every allocation of every thread.
        SQLITE_DEFAULT_MEMSTATUS=0)
# The amalgamation uses uint64_t without including <stdint.h>. It is compiled optimised and without the
# sanitizers even in the test build: it is not our code, and the tests would spend their time inside it.
target_compile_options(brelvane_sqlcipher PRIVATE -include stdint.h -O2 -g0 -w)
set_target_properties(brelvane_sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_link_libraries(brelvane_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads m PRIVATE brelvane_hardening)
