# Writes the service worker from its template: the list of files it keeps, and a version made
# from their content. Run as: cmake -D site=DIR -D files=A;B -D template=IN -D output=OUT -P this
set(digests "")
set(quoted "")
foreach(file ${files})
    file(SHA256 ${site}/${file} digest)
    string(APPEND digests "${digest}\n")
    string(APPEND quoted "    \"./${file}\",\n")
endforeach()
string(SHA256 site_digest "${digests}")
string(SUBSTRING ${site_digest} 0 16 SITE_VERSION)
string(REGEX REPLACE ",\n$" "" SITE_FILES "${quoted}")
configure_file(${template} ${output} @ONLY)
