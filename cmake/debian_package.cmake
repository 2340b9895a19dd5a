# The CPack package takes what it shares with the Debian source package from debian/: the
# binary package's fields from debian/control and the Debian revision from debian/changelog,
# so that each is written once.

# Sets `out` to the value of `field` in the deb822 paragraph `paragraph`, continuation lines
# included, as it stands in the file; to nothing if the paragraph lacks it.
function(qdrill_deb822_field out paragraph field)
    set(${out} "" PARENT_SCOPE)
    if("\n${paragraph}\n" MATCHES "\n${field}: *([^\n]*(\n[ \t][^\n]*)*)\n")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
endfunction()

file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
string(REGEX MATCH "^Source: [^\n]*(\n[^\n]+)*" source "${control}")
string(REGEX MATCH "\nPackage: qcode-drill(\n[^\n]+)*" package "${control}")
# A binary paragraph's field wins; Section and Priority usually stand in the source paragraph.
foreach(field Section Priority Maintainer Suggests Description)
    qdrill_deb822_field(value "${package}" ${field})
    if(value STREQUAL "")
        qdrill_deb822_field(value "${source}" ${field})
    endif()
    if(value STREQUAL "")
        message(FATAL_ERROR "debian/control: no ${field} for the package qcode-drill")
    endif()
    string(TOUPPER ${field} name)
    set(CPACK_DEBIAN_PACKAGE_${name} "${value}")
endforeach()
# CPack indents the long description and writes its empty lines as " ." itself, so it gets the
# synopsis and the long description apart, as plain text.
string(REPLACE "\n " "\n" description "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
string(REPLACE "\n.\n" "\n\n" description "${description}")
string(FIND "${description}" "\n" end)
string(SUBSTRING "${description}" 0 ${end} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
math(EXPR end "${end} + 1")
string(SUBSTRING "${description}" ${end} -1 CPACK_DEBIAN_PACKAGE_DESCRIPTION)

# The newest entry of debian/changelog gives the version as upstream-revision.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^qcode-drill \\(([^-()]+)-([^-()]+)\\) ")
    message(FATAL_ERROR "debian/changelog: no version upstream-revision in: ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR
        "debian/changelog is for version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
