#ifndef DRILL_QUIZ_HPP
#define DRILL_QUIZ_HPP

#include <iosfwd>
#include <string>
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

// Runs the drill on std::cin and std::cout, seeded from the clock; returns the exit status, 0.
// Unsynchronises the standard streams from C stdio, so call it before any other I/O.
int quiz(const qcode_table& table);

// Runs the drill on the given streams with the given seed; returns 0. The table must not be empty.
int quiz(const qcode_table& table, std::istream& in, std::ostream& out, unsigned seed);

#endif
