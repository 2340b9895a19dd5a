# Builds the web page's drill with Debian's emscripten package.
set(QDRILL_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${QDRILL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# em++ runs Node.js when it links, and needs the acorn module that Debian keeps in
# /usr/share/nodejs. The environment covers the compiler checks that CMake runs now; the
# launcher covers every link of the build, however the build is started.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
