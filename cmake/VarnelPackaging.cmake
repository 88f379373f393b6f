# The Debian package, built by CPack from a configured build folder:
#     cmake --build build && cpack --config build/CPackConfig.cmake -B build/package
# The package installs below /usr whatever prefix the build was configured with; the
# first-install files are found relative to the program, so the same build serves both.

if(WIN32)
    return()
endif()

include(GNUInstallDirs)
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging/debian")

# Documentation Debian asks of every package.
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/varnel")
install(FILES "${packaging_dir}/copyright" DESTINATION "${doc_dir}")
set(changelog_gz "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command(
    OUTPUT "${changelog_gz}"
    COMMAND gzip -9nc "${packaging_dir}/changelog" > "${changelog_gz}"
    DEPENDS "${packaging_dir}/changelog"
    VERBATIM)
add_custom_target(varnel_changelog ALL DEPENDS "${changelog_gz}")
install(FILES "${changelog_gz}" DESTINATION "${doc_dir}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orlisk Computers")
set(CPACK_PACKAGE_CONTACT "Orlisk Computers <support@orlisk.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network drive buttons and a two-pane file copier")
set(CPACK_PACKAGE_DESCRIPTION
    "For easy file transfers over small networks.\n"
    "Varnel attaches shared folders of other computers (SMB shares) to drive\n"
    "names with five drive buttons, copies files between two folders side by\n"
    "side, lists the shares of a workgroup and starts the system-information\n"
    "program.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON) # the autostart entry goes to /etc whatever the prefix
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.orlisk.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Connecting a share needs GVfs's SMB backend and its FUSE folder. libsmbclient, libsecret and
# the Avahi client are opened at run time (dlopen, on first use), so dpkg-shlibdeps cannot see
# them: name them here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gvfs-backends, gvfs-fuse, libsmbclient, libsecret-1-0, libavahi-client3")
# The classic bitmap face of the forms (without it a scalable stand-in is used), Qt's own texts
# in the desktop's language (without them English), xdg-open for the support links (without it
# they cannot open), and Qt's Wayland plugin for a desktop with no X server (where XWayland
# runs, the program uses X11).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-translations-l10n, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hardinfo | gnome-system-monitor")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${packaging_dir}/postinst" "${packaging_dir}/postrm" "${packaging_dir}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

# The sections a Debian package strips (dh_strip): the compilers' notes in .comment and .note,
# which the plain strip of cpack keeps. Runs after the programs are installed and stripped.
if(CMAKE_OBJCOPY)
    install(CODE "set(varnel_objcopy \"${CMAKE_OBJCOPY}\")
        set(varnel_bindir \"${CMAKE_INSTALL_BINDIR}\")")
    install(CODE [[
        if(CMAKE_INSTALL_DO_STRIP)
            foreach(program varnel varnel-reconnect)
                set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${varnel_bindir}/${program}")
                if(EXISTS "${file}")
                    execute_process(COMMAND "${varnel_objcopy}" --remove-section=.comment
                                            --remove-section=.note "${file}"
                                    RESULT_VARIABLE result)
                    if(NOT result EQUAL 0)
                        message(FATAL_ERROR "objcopy could not clean ${file}")
                    endif()
                endif()
            endforeach()
        endif()
    ]])
endif()
