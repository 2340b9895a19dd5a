# Read by cpack before it makes the Debian package: the fields the package shares with the
# Debian source package, read from debian/ by dpkg's own parsers (debian_fields.pl, which needs
# dpkg-dev, as the packaging does), so that each is written once. Configuring needs none of it.
# Expects QDRILL_SOURCE_DIR and CPACK_PACKAGE_NAME and CPACK_PACKAGE_VERSION.
find_program(QDRILL_PERL perl)
execute_process(
    COMMAND ${QDRILL_PERL} ${QDRILL_SOURCE_DIR}/cmake/debian_fields.pl
            ${QDRILL_SOURCE_DIR}/debian ${CPACK_PACKAGE_NAME}
    OUTPUT_VARIABLE fields
    ERROR_VARIABLE problem
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the package's fields cannot be read from debian/: ${status} ${problem}")
endif()
cmake_language(EVAL CODE "${fields}")
if(NOT QDRILL_DEBIAN_UPSTREAM_VERSION STREQUAL CPACK_PACKAGE_VERSION)
    message(FATAL_ERROR "debian/changelog is for version ${QDRILL_DEBIAN_UPSTREAM_VERSION}, "
                        "the project is ${CPACK_PACKAGE_VERSION}")
endif()
