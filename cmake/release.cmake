# The release: its upstream version and its date, written here alone. The manual pages, the zips'
# names and every time stamp inside the packages come from these two; debian/changelog's newest
# entry must name the same version and date, which scripts/release_check.sh checks. How to make a
# release: docs/releasing.md.
#
# Included by CMakeLists.txt; run as a script (cmake -P cmake/release.cmake), prints
# "VERSION EPOCH" on one line.

set(QDRILL_VERSION 1.0.0)
# The release date in seconds since 1970 (date -u -d 2026-12-15 +%s): 2026-12-15 00:00 UTC.
set(QDRILL_RELEASE_EPOCH 1797292800)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${QDRILL_VERSION} ${QDRILL_RELEASE_EPOCH}")
endif()
