#include "drill/quiz.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iostream>

void convert::operator()(char& c) const noexcept
{
    // toupper takes the byte's value, so 0x80-0xFF must not be sign-extended.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

int quiz(const qcode_table& table)
{
    // The drill is the only user of the standard streams, so they need not stay in step with
    // C stdio; unsynchronised they buffer on their own and cost less per character.
    std::ios_base::sync_with_stdio(false);
    return quiz(table, std::cin, std::cout, static_cast<unsigned>(std::time(nullptr)));
}

int quiz(const qcode_table& table, std::istream& in, std::ostream& out, unsigned seed)
{
    assert(!table.empty());
    std::srand(seed);
    const int n = static_cast<int>(table.size());
    int right = 0;
    int wrong = 0;
    std::string answer;

    for (;;) {
        const qcode_entry& entry = table[static_cast<std::size_t>(std::rand() % n)];
        // The phrase must be on screen before the read blocks, whatever stream is tied to `in`.
        out << "Napiste Q znacku patriacu nasledujucemu vyrazu:\n" << entry.second << std::endl;

        // No token before the word end (end of input, read error) ends the drill just as the
        // word end does; asking again could never be answered.
        if (!(in >> answer) || answer == "end") {
            break;
        }
        std::for_each(answer.begin(), answer.end(), convert{});

        if (answer == entry.first) {
            ++right;
            out << "Spravne !\n";
        } else {
            ++wrong;
            out << "ZLE !, zodpovedajuca znacka je: " << entry.first << '\n';
        }
        out << std::endl << std::endl;
    }

    out << "Vysledy:\n"
        << "OK  " << right << '\n'
        << "ZLE " << wrong << '\n'
        << std::flush;
    return 0;
}
