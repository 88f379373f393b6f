# Install rules of the utilities (System Info and the support links). Include once from the
# top-level CMakeLists.txt, after the program's own install rules:
#     include(VarnelUtilitiesInstall)
#
# On Linux the "System Info..." button finds its program through the machine registry store
# /etc/varnel/registry.reg (a registry export file). `cmake --install` writes that store with the
# first system-information program installed on this machine, or with no entry when there is
# none, and installs the script that does it so that it can be run again later. The store lives
# at that fixed place whatever the prefix (the program reads exactly that file); under DESTDIR
# it is written below DESTDIR. A store that cannot be written (an install as an ordinary user)
# gives a warning, not a failed install.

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
        set(varnel_sysinfo_store "$ENV{DESTDIR}/etc/varnel/registry.reg")
        message(STATUS "Writing the system information store: ${varnel_sysinfo_store}")
        execute_process(COMMAND sh "${varnel_sysinfo_script}" "${varnel_sysinfo_store}"
                        RESULT_VARIABLE varnel_sysinfo_result)
        if(NOT varnel_sysinfo_result EQUAL 0)
            message(WARNING "Could not write ${varnel_sysinfo_store}; the System Info button "
                            "will report that system information is unavailable.")
        endif()
    ]])
endif()
