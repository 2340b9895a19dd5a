# Toolchain file of the deb preset: the host's own compiler with the flags Debian's build of the
# package gets (dpkg-buildflags with hardening=+all, as debian/rules asks), asked of dpkg-buildflags
# in the source folder, as dh asks it, so that the CMake-made package holds the programs Debian's
# holds. CPPFLAGS go after CXXFLAGS, where dh puts them, since CMake reads no CPPFLAGS.
set(QDRILL_DEBIAN_BUILDFLAGS ON)
foreach(flags CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                dpkg-buildflags --get ${flags}
        WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
        OUTPUT_VARIABLE ${flags}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${flags} failed (${status}): the deb preset needs dpkg-dev")
    endif()
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${CXXFLAGS} ${CPPFLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${LDFLAGS}")
