# The program is built as one static library per layer. Each layer's link line says which layers below it may
# be used, and a check run before its compilation refuses an #include of a layer that the list does not name,
# so a dependency pointing the wrong way fails the build instead of waiting for a review. A Core-only layer
# also may not include Qt's Gui or Widgets headers by their module path.
#
# brelvane_layer(<target> [CORE_ONLY] SOURCES <files> USES <layers whose headers it includes>
#                [LINKS <public libraries>] [PRIVATE_LINKS <private libraries>])
#
# Files include one another as "<folder>/<File>.h" from src/, or by plain name within their own folder.
function(brelvane_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "CORE_ONLY" "" "SOURCES;USES;LINKS;PRIVATE_LINKS")
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC brelvane_options ${arg_LINKS} PRIVATE brelvane_strict ${arg_PRIVATE_LINKS})

    set(files)
    foreach(source IN LISTS arg_SOURCES)
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND files ${path})
    endforeach()
    set(checker ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DTARGET=${target}" "-DUSES=${arg_USES}" "-DCORE_ONLY=${arg_CORE_ONLY}"
                "-DFILES=${files}" "-DSTAMP=${stamp}" -P ${checker}
        DEPENDS ${files} ${checker}
        COMMENT "Checking the includes of ${target}" VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()
