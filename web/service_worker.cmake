# Writes the service worker from its template: the list of files it keeps, each with the SHA-256
# of its content, and a version made from their content and that of the site's other files
# (`also`), which it does not keep.
# Run as: cmake -D site=DIR -D files=A;B -D also=C -D template=IN -D output=OUT -P this
cmake_minimum_required(VERSION 3.25)
set(digests "")
set(quoted "")
foreach(file ${files} ${also})
    file(SHA256 ${site}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
    if(file IN_LIST files)
        string(APPEND quoted "    [\"./${file}\", \"${digest}\"],\n")
    endif()
endforeach()
string(SHA256 site_digest "${digests}")
string(SUBSTRING ${site_digest} 0 16 SITE_VERSION)
string(REGEX REPLACE ",\n$" "" SITE_FILES "${quoted}")
configure_file(${template} ${output} @ONLY)
