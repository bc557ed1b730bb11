# Helpers shared by every CMakeLists of the project.

# A program of the tool folder (<build>/bin/tools), installed the same way.
function(korvane_tool name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE korvane_config)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVANE_TOOLS_DIR})
    install(TARGETS ${name} RUNTIME DESTINATION ${KORVANE_INSTALL_DIR}/tools)
endfunction()

# A program of the program folder (<build>/bin).
function(korvane_program name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE korvane_config)
    install(TARGETS ${name} RUNTIME DESTINATION ${KORVANE_INSTALL_DIR})
endfunction()

# korvane_install_link(<name> <target>): bin/<name> installed as a relative link to <target>
# (relative to the prefix), made at install time under the prefix and DESTDIR of that install.
function(korvane_install_link name target)
    file(RELATIVE_PATH relative /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${target})
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        message(STATUS \"Installing: \${bin}/${name} -> ${relative}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(REMOVE \"\${bin}/${name}\")
        file(CREATE_LINK \"${relative}\" \"\${bin}/${name}\" SYMBOLIC)")
endfunction()

# The job pipeline runs headless: fail the configure step when any of the given
# targets reaches a Qt library, directly or through another target.
function(_korvane_collect_links target out)
    set(seen ${${out}})
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs ilibs)
        if(NOT lib OR lib MATCHES "NOTFOUND$" OR lib IN_LIST seen)
            continue()
        endif()
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        list(APPEND seen ${lib})
        if(TARGET ${lib})
            get_target_property(aliased ${lib} ALIASED_TARGET)
            if(aliased)
                set(lib ${aliased})
            endif()
            _korvane_collect_links(${lib} seen)
        endif()
    endforeach()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(korvane_assert_no_qt)
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            continue()
        endif()
        set(links "")
        _korvane_collect_links(${target} links)
        foreach(lib IN LISTS links)
            if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "libQt[0-9]")
                message(FATAL_ERROR "${target} must not link Qt, but reaches ${lib}")
            endif()
        endforeach()
    endforeach()
endfunction()

# The converter's layers, lowest first. A layer's library is korvane_<layer>, built from
# converter/<layer>/; it may include and link only the layers it names in USES (and common/).
set(KORVANE_LAYERS check queue job monitors driver output pipeline batch window)

# korvane_layer(<layer> USES <lower layers...>): checked when the library builds (its files'
# includes) and at the end of the configure step (its links, see korvane_check_layers).
function(korvane_layer layer)
    cmake_parse_arguments(L "" "" "USES" ${ARGN})
    set(target korvane_${layer})
    set_property(TARGET ${target} PROPERTY KORVANE_LAYER_USES "${L_USES}")
    file(GLOB files ${CMAKE_SOURCE_DIR}/converter/${layer}/*.h
         ${CMAKE_SOURCE_DIR}/converter/${layer}/*.cpp)
    string(REPLACE ";" "|" files_arg "${files}")
    string(REPLACE ";" "|" uses_arg "${L_USES}")
    set(script ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DUSES=${uses_arg} -DFILES=${files_arg}
                -DSTAMP=${stamp} -P ${script}
        DEPENDS ${files} ${script}
        COMMENT "Checking the includes of converter/${layer}" VERBATIM)
    add_custom_target(${target}_layer_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layer_check)
endfunction()

# Fails the configure step when a layer's library reaches, directly or through another
# library, a converter layer it does not name in USES.
function(korvane_check_layers)
    foreach(layer IN LISTS KORVANE_LAYERS)
        set(target korvane_${layer})
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(uses ${target} KORVANE_LAYER_USES)
        set(links "")
        _korvane_collect_links(${target} links)
        foreach(lib IN LISTS links)
            if(NOT lib MATCHES "^korvane_(.+)$")
                continue()
            endif()
            set(used ${CMAKE_MATCH_1})
            if(used IN_LIST KORVANE_LAYERS AND NOT used IN_LIST uses)
                message(FATAL_ERROR "${target} must not link ${lib}: converter/${layer} may "
                                    "use only converter/{${uses}}")
            endif()
        endforeach()
    endforeach()
endfunction()
