# Installs the build into WORK/stage (DESTDIR) under a prefix of its own and checks the tree.
set(prefix "/opt/korvane staged")
set(stage ${WORK}/stage)
set(root "${stage}${prefix}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/out ${WORK}/temp)

function(fail)
    message(FATAL_ERROR ${ARGN})
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE installed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT installed EQUAL 0 OR err MATCHES "Error")
    fail("the install failed (${installed}):\n${out}\n${err}")
endif()

# bin/ holds relative links into the program folder; mencoder is Debian's, linked absolutely.
foreach(name korvane catenor)
    set(link "${root}/${BINDIR}/${name}")
    if(NOT IS_SYMLINK "${link}")
        fail("${link} is not a link")
    endif()
    file(READ_SYMLINK "${link}" target)
    if(IS_ABSOLUTE "${target}")
        fail("${link} points at an absolute path: ${target}")
    endif()
    if(NOT EXISTS "${link}")
        fail("${link} -> ${target} leads nowhere")
    endif()
endforeach()
file(READ_SYMLINK "${root}/${PROGRAM_DIR}/tools/mencoder" mencoder)
if(NOT mencoder MATCHES "/mencoder$" OR mencoder MATCHES "^${stage}")
    fail("the mencoder link points at ${mencoder}")
endif()

# The menu entry starts the program under the prefix, not under the stage or /usr/local.
file(STRINGS "${root}/${DATADIR}/applications/korvane.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=\"${prefix}/${PROGRAM_DIR}/korvane\" %F")
    fail("the desktop entry says ${exec}")
endif()

# The installed korvane, through its bin/ link, on settings of this test's own; its temp folder
# is the test's, since the build (and so the source film) may lie inside the system's.
set(run ${CMAKE_COMMAND} -E env HOME=${WORK}/home XDG_CONFIG_HOME=${WORK}/home/.config
        QT_QPA_PLATFORM=offscreen)
execute_process(COMMAND ${run} "${root}/${BINDIR}/korvane" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "${VERSION}")
    fail("korvane --version: ${status}\n${out}\n${err}")
endif()
file(COPY_FILE ${MEDIA}/film.mkv ${WORK}/film.mkv)
execute_process(COMMAND ${run} "${root}/${BINDIR}/korvane" --batch --temp ${WORK}/temp
                        --dest ${WORK}/out ${WORK}/film.mkv
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/out/film.mpg)
    fail("the conversion through the installed tree failed: ${status}\n${out}\n${err}")
endif()
execute_process(COMMAND ffprobe -v error -show_entries stream=codec_name -of csv=p=0
                        ${WORK}/out/film.mpg
                RESULT_VARIABLE status OUTPUT_VARIABLE streams)
if(NOT status EQUAL 0 OR NOT streams MATCHES "h264")
    fail("ffprobe does not read the output: ${status} ${streams}")
endif()

# Without its encoder the installed tree says which package to install, at start and in the
# failed job's reason.
file(REMOVE "${root}/${PROGRAM_DIR}/tools/mencoder")
file(CREATE_LINK /nonexistent/mencoder "${root}/${PROGRAM_DIR}/tools/mencoder" SYMBOLIC)
file(MAKE_DIRECTORY ${WORK}/out2)
execute_process(COMMAND ${run} "${root}/${BINDIR}/korvane" --batch --temp ${WORK}/temp
                        --dest ${WORK}/out2 --set transcode=1 --set vcodec=0 ${WORK}/film.mkv
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "korvane: mencoder is missing: install the mencoder package" named)
string(FIND "${out}${err}" "Error Transcoding video\n  reason: mencoder is missing: install the mencoder package"
       reason)
if(status EQUAL 0 OR named EQUAL -1 OR reason EQUAL -1)
    fail("without mencoder: ${status}\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
