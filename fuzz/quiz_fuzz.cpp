// Drives the drill loop with arbitrary input and checks every byte it writes.
//
// The first input byte picks the table and the seed; the rest is what the learner typed. The
// output must be questions, each followed by a verdict on the next token or, at the word end or
// the end of the tokens, by the tally; the verdicts must name the code just asked and the tally
// must count them. The input must be left just past the word end, or at its end.

#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "tests/texts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "transcript check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qcode_table slovak = slovak_table();
    static const qcode_table bilingual = bilingual_table();
    if (size == 0) {
        return 0;
    }
    const qcode_table& table = (data[0] & 1U) != 0 ? bilingual : slovak;
    const unsigned seed = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    require(quiz(table, "malkor", in, out, err, seed) == 0, "exit status 0");
    require(err.str().empty(), "nothing on the error stream");
    require(out.str() == transcript::session(table, input, seed),
            "questions of the drawn entries, verdicts on the tokens naming the code asked, one tally");
    require(in.tellg() == static_cast<std::streamoff>(transcript::used_length(input)),
            "input left just past the last byte used");
    return 0;
}
