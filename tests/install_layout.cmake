# Installs the build into PREFIX and checks that every installed file is where the desktop expects it.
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
message(STATUS "installed layout complete")
