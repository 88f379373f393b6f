# Adds every immediate subdirectory of the current source folder that has a CMakeLists.txt.
function(varnel_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
         "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
           AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# varnel_add_qtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [PLATFORM offscreen|xcb|none]
#                  [LABELS <labels...>] [TIMEOUT <seconds>] [RUN_SERIAL])
# One QtTest executable registered in CTest. Widget tests default to the offscreen platform and
# never start a session bus of their own. A test labelled "unit" is also built by the target
# varnel_unit_tests.
function(varnel_add_qtest)
    cmake_parse_arguments(T "RUN_SERIAL" "NAME;PLATFORM;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_PLATFORM)
        set(T_PLATFORM offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS} varnel_build_settings)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "DBUS_SESSION_BUS_ADDRESS=disabled:" "VARNEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(NOT T_PLATFORM STREQUAL "none")
        list(APPEND env "QT_QPA_PLATFORM=${T_PLATFORM}")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
                         SKIP_REGULAR_EXPRESSION "SKIP   :")
    varnel_tests_under_wine(${T_NAME})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if("unit" IN_LIST T_LABELS AND TARGET varnel_unit_tests)
        add_dependencies(varnel_unit_tests ${T_NAME})
    endif()
    if(T_RUN_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# Adds every immediate subdirectory of <folder> (relative to the current source folder) that has
# a CMakeLists.txt.
function(varnel_add_subdirectories_of folder)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${folder}"
         "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${child}"
           AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${child}/CMakeLists.txt")
            add_subdirectory(${folder}/${child})
        endif()
    endforeach()
endfunction()

# varnel_build_time_command(<variable> <target>)
# The command that runs the program <target> at build time: the program itself, or in a cross
# build for Windows the program under Wine (in a prefix of the build folder's own, with the Qt
# DLLs on its PATH and no display).
function(varnel_build_time_command variable target)
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        set(${variable} "${CMAKE_COMMAND}" -E env "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-build"
            "WINEPATH=${VARNEL_WINE_QT_PATH}" QT_QPA_PLATFORM=offscreen
            ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    else()
        set(${variable} ${target} PARENT_SCOPE)
    endif()
endfunction()

# varnel_tests_under_wine(<tests...>)
# In a cross build for Windows, the tests run under Wine (CTest puts the emulator in front of
# the program) in the stock prefix that the windows_prefixes fixture makes, with the Qt DLLs on
# Wine's PATH. Call after the tests' ENVIRONMENT is set. Does nothing elsewhere.
# A Windows Qt program without a console of its own (Wine's, with output to a pipe) sends its
# test log and messages to the debugger unless told to use the standard streams.
set(VARNEL_WINE_QT_LOGGING "QT_FORCE_STDERR_LOGGING=1")
# The offscreen platform of a Windows Qt reads its fonts from one folder only: there, the faces
# that the Linux tests find through fontconfig (DejaVu, and Wine's "MS Sans Serif").
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(VARNEL_WINE_FONT_DIR "${CMAKE_BINARY_DIR}/tests/fonts")
    file(GLOB test_fonts /usr/share/fonts/truetype/dejavu/*.ttf
         /usr/share/wine/fonts/ms_sans_serif.ttf)
    file(MAKE_DIRECTORY "${VARNEL_WINE_FONT_DIR}")
    foreach(font IN LISTS test_fonts)
        get_filename_component(name "${font}" NAME)
        file(CREATE_LINK "${font}" "${VARNEL_WINE_FONT_DIR}/${name}" SYMBOLIC)
    endforeach()
    list(APPEND VARNEL_WINE_QT_LOGGING "QT_QPA_FONTDIR=Z:${VARNEL_WINE_FONT_DIR}")
endif()
function(varnel_tests_under_wine)
    if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
        return()
    endif()
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                     "WINEPREFIX=${PROJECT_BINARY_DIR}/tests/windows/wine/stock"
                     "WINEPATH=${VARNEL_WINE_QT_PATH}" ${VARNEL_WINE_QT_LOGGING}
                     "VARNEL_SOURCE_DIR=Z:${PROJECT_SOURCE_DIR}")
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED windows_prefixes)
    endforeach()
endfunction()
