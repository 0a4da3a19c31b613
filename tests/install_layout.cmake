# Installs the build into PREFIX, checks that every installed file is where the desktop expects it, and
# starts the installed console's self-test.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/sorvanti bin/sorvanti-cli share/applications/sorvanti.desktop
          share/icons/hicolor/256x256/apps/sorvanti.png lib/udev/rules.d/70-sorvanti.rules)
    if(NOT EXISTS "${PREFIX}/${f}")
        message(FATAL_ERROR "missing after install: ${f}")
    endif()
endforeach()

# The self-test runs beside a console the user may have open, so it must leave everything that console
# keeps alone. It runs as a user whose home is an empty folder; afterwards the home is still empty and
# the program's folder (writable here, where the console would keep config.dat and q7.dat) holds what
# the install put there and nothing more.
set(home "${PREFIX}-home")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
file(GLOB_RECURSE programBefore LIST_DIRECTORIES true "${PREFIX}/*")

# The installed console must start on its own: it finds its platform plugin and its compiled-in images
# and paints its main window (offscreen, no amplifier needed). It runs while another process holds the
# console's guard, as beside a console the user has open, with a temporary folder of its own that starts
# empty and a session without a runtime folder (as over ssh): the guard stays whole (GUARD_HOLDER says
# otherwise with a code of its own) and the temporary folder is empty again afterwards.
set(tmp "${PREFIX}-tmp")
file(REMOVE_RECURSE "${tmp}")
file(MAKE_DIRECTORY "${tmp}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen
                        "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
                        "XDG_CACHE_HOME=${home}/.cache" "XDG_STATE_HOME=${home}/.local/state" "TMPDIR=${tmp}"
                        "${GUARD_HOLDER}" --hold-guard-while "vekt vastrel quo"
                        "${PREFIX}/bin/sorvanti" --self-test
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed console failed its self-test beside a held guard (${rc}):\n${out}${err}")
endif()
file(GLOB_RECURSE tmpAfter LIST_DIRECTORIES true "${tmp}/*")
if(tmpAfter)
    string(REPLACE ";" "\n  " listed "${tmpAfter}")
    message(FATAL_ERROR "the self-test left files in the temporary folder:\n  ${listed}")
endif()
file(REMOVE_RECURSE "${tmp}")

# The installed command-line tool starts without a display and describes itself.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "HOME=${home}"
                        "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
                        "${PREFIX}/bin/sorvanti-cli" --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE cliOut ERROR_VARIABLE cliErr TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT cliOut MATCHES "usage: sorvanti-cli")
    message(FATAL_ERROR "installed sorvanti-cli --help failed (${rc}):\n${cliOut}${cliErr}")
endif()

file(GLOB_RECURSE homeAfter LIST_DIRECTORIES true "${home}/*")
if(homeAfter)
    string(REPLACE ";" "\n  " listed "${homeAfter}")
    message(FATAL_ERROR "the self-test wrote into the user's home:\n  ${listed}")
endif()
file(GLOB_RECURSE programAfter LIST_DIRECTORIES true "${PREFIX}/*")
list(REMOVE_ITEM programAfter ${programBefore})
if(programAfter)
    string(REPLACE ";" "\n  " listed "${programAfter}")
    message(FATAL_ERROR "the self-test wrote into the program's folders:\n  ${listed}")
endif()
file(REMOVE_RECURSE "${home}")

message(STATUS "${out}")
message(STATUS "installed layout complete")
