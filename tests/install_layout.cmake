# Installs the build into PREFIX, checks that every installed file is where the desktop expects it, and
# starts the installed console's self-test.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/sorvanti share/applications/sorvanti.desktop share/icons/hicolor/256x256/apps/sorvanti.png
          lib/udev/rules.d/70-sorvanti.rules)
    if(NOT EXISTS "${PREFIX}/${f}")
        message(FATAL_ERROR "missing after install: ${f}")
    endif()
endforeach()
# The installed console must start on its own: it finds its platform plugin and its compiled-in images
# and paints its main window (offscreen, no amplifier needed).
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${PREFIX}/bin/sorvanti" --self-test
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed console failed its self-test (${rc}):\n${out}${err}")
endif()
message(STATUS "${out}")
message(STATUS "installed layout complete")
