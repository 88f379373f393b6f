# Install rules of the utilities (System Info and the support links). Include once from the
# top-level CMakeLists.txt, after the program's own install rules:
#     include(VarnelUtilitiesInstall)
#
# On Linux the "System Info..." button finds its program through the machine registry store
# /etc/varnel/registry.reg (a registry export file). The store describes the machine the
# program runs on, so it is written there: by the package's postinst, or by a direct
# `cmake --install` onto this machine. A staged install (DESTDIR set, as a package build does)
# writes nothing, so no package carries the build machine's programs. The script that writes
# the store is installed so that it can be run again later. A store that cannot be written (an
# install as an ordinary user) gives a warning, not a failed install.

if(WIN32)
    return()
endif()

include(GNUInstallDirs)

option(VARNEL_WRITE_SYSINFO_REGISTRY "Write /etc/varnel/registry.reg at install time" ON)

set(VARNEL_SYSINFO_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../scripts/write-sysinfo-registry.sh")
cmake_path(NORMAL_PATH VARNEL_SYSINFO_SCRIPT)

install(PROGRAMS "${VARNEL_SYSINFO_SCRIPT}" DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/varnel")

if(VARNEL_WRITE_SYSINFO_REGISTRY)
    install(CODE "set(varnel_sysinfo_script [[${VARNEL_SYSINFO_SCRIPT}]])")
    install(CODE [[
        if(NOT "$ENV{DESTDIR}" STREQUAL "")
            message(STATUS "Staged install: /etc/varnel/registry.reg is left to the target machine")
        else()
            set(varnel_sysinfo_store "/etc/varnel/registry.reg")
            message(STATUS "Writing the system information store: ${varnel_sysinfo_store}")
            execute_process(COMMAND sh "${varnel_sysinfo_script}" "${varnel_sysinfo_store}"
                            RESULT_VARIABLE varnel_sysinfo_result)
            if(NOT varnel_sysinfo_result EQUAL 0)
                message(WARNING "Could not write ${varnel_sysinfo_store}; the System Info button "
                                "will report that system information is unavailable.")
            endif()
        endif()
    ]])
endif()
