# Writes ${KORVANE_ISO639_OUTPUT_DIR}/iso639_bibliographic.inc for language_codes.cpp.
# Debian's iso-codes knows which ISO 639-2 codes have a bibliographic form that differs from the
# terminology one ("ger" and "deu"), and which two-letter code belongs to which three-letter code.
# The table is taken from it when the build is configured, so the tool reads no data at run time.
set(KORVANE_ISO639_JSON /usr/share/iso-codes/json/iso_639-2.json
    CACHE FILEPATH "ISO 639-2 table of Debian's iso-codes")
if(NOT EXISTS ${KORVANE_ISO639_JSON})
    message(FATAL_ERROR "mediainfo needs ${KORVANE_ISO639_JSON} (Debian package iso-codes)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KORVANE_ISO639_JSON})

file(READ ${KORVANE_ISO639_JSON} iso639_json)
string(JSON iso639_entries GET "${iso639_json}" "639-2")
string(JSON iso639_count LENGTH "${iso639_entries}")
math(EXPR iso639_last "${iso639_count} - 1")
set(ISO639_ROWS "")
foreach(index RANGE ${iso639_last})
    string(JSON entry GET "${iso639_entries}" ${index})
    string(JSON terminology GET "${entry}" alpha_3)
    string(JSON two_letter ERROR_VARIABLE no_two_letter GET "${entry}" alpha_2)
    string(JSON bibliographic ERROR_VARIABLE no_bibliographic GET "${entry}" bibliographic)
    if(no_bibliographic)
        set(bibliographic ${terminology})
    else()
        string(APPEND ISO639_ROWS "    {\"${terminology}\", \"${bibliographic}\"},\n")
    endif()
    if(NOT no_two_letter)
        string(APPEND ISO639_ROWS "    {\"${two_letter}\", \"${bibliographic}\"},\n")
    endif()
endforeach()
file(CONFIGURE OUTPUT ${KORVANE_ISO639_OUTPUT_DIR}/iso639_bibliographic.inc
     CONTENT "// Made from ${KORVANE_ISO639_JSON} when the build was configured.\n@ISO639_ROWS@"
     @ONLY)

