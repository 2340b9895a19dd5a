// Linked into the Windows programs only, ahead of main: standard input is read in binary mode.
//
// In text mode the C runtime turns CR LF into LF as it reads, so the stream buffer's count of
// what it read ahead is short by the carriage returns in it, and the offset the drill gives back
// to the next reader of a file would land inside the next answer. CR is white space to the drill,
// so answers read the same in binary mode; standard output stays in text mode and ends its lines
// in CR LF.
#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace {

const int previous_stdin_mode = _setmode(_fileno(stdin), _O_BINARY);

} // namespace
