# Debian's hardening build flags (dpkg-buildflags with every hardening feature): stack
# protector, format checks, _FORTIFY_SOURCE, and a read-only relocation table bound at start
# (relro, now). Optimisation and debug information stay the build type's. Native GCC or Clang
# builds on a system with dpkg-buildflags only; VARNEL_DEBIAN_BUILD_FLAGS=OFF turns it off.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
option(VARNEL_DEBIAN_BUILD_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT VARNEL_DEBIAN_BUILD_FLAGS OR NOT DPKG_BUILDFLAGS OR CMAKE_CROSSCOMPILING OR WIN32 OR
   NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

function(varnel_debian_flags kind out)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            "${DPKG_BUILDFLAGS}" --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        set(flags "")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type decides optimisation and debug information; source paths stay as they are.
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

varnel_debian_flags(CPPFLAGS preprocessor)
varnel_debian_flags(CXXFLAGS compiler)
varnel_debian_flags(LDFLAGS linker)
add_compile_options(${preprocessor} ${compiler})
add_link_options(${linker})
message(STATUS "Debian build flags: ${preprocessor} ${compiler} ${linker}")
