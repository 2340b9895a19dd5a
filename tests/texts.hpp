#ifndef TESTS_TEXTS_HPP
#define TESTS_TEXTS_HPP

// The drill's texts written out independently of the drill, to build expected transcripts.
// Free of any test framework, so the fuzz target checks against the same texts.

#include <cstdlib>
#include <string>
#include <vector>

namespace transcript {

inline std::string question(const std::string& phrase)
{
    return "Napiste Q znacku patriacu nasledujucemu vyrazu:\n" + phrase + "\n";
}

inline std::string right()
{
    return "Spravne !\n\n\n";
}

inline std::string wrong(const std::string& code)
{
    return "ZLE !, zodpovedajuca znacka je: " + code + "\n\n\n";
}

inline std::string tally(int right_answers, int wrong_answers)
{
    return "Vysledy:\nOK  " + std::to_string(right_answers) + "\nZLE " + std::to_string(wrong_answers) + "\n";
}

// The first `count` indices the drill draws from a table of `n` entries after seeding with `seed`.
inline std::vector<std::size_t> draws(unsigned seed, int n, std::size_t count)
{
    std::srand(seed);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::size_t>(std::rand() % n));
    }
    return out;
}

} // namespace transcript

#endif
