#ifndef DRILL_QUIZ_HPP
#define DRILL_QUIZ_HPP

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One table entry: the three-letter Q code, then the phrase shown to the learner.
using qcode_entry = std::pair<std::string, std::string>;

// The entries of one edition, in order; several entries may share a code.
using qcode_table = std::vector<qcode_entry>;

// Upper-cases one character of an answer in place, as toupper does in the "C" locale.
struct convert {
    void operator()(char& c) const noexcept;
};

// Runs the drill on std::cin and std::cout, seeded from the clock, with failures reported on
// std::cerr under the name `program`; returns the exit status, 0 or 1.
// Unsynchronises the standard streams from C stdio, so call it before any other I/O.
int quiz(const qcode_table& table, std::string_view program);

// Runs the drill on the given streams with the given seed. Returns 0 once the tally is written.
// A failed write stops the drill at once; a failed read ends the questions as the end of input
// does. Either is reported as one line on `err`, "program: write error: why", and returns 1.
// Before returning, a seekable `in` is put just past the last byte used. The table must not be
// empty.
int quiz(const qcode_table& table, std::string_view program, std::istream& in, std::ostream& out,
         std::ostream& err, unsigned seed);

#endif
