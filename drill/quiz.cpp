#include "drill/quiz.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <locale>

namespace {

// A code and the word end have three bytes each, so a token of four or more can match neither,
// whatever its other bytes are; only this many are kept, which bounds the memory an answer takes.
constexpr std::streamsize kept_bytes = 4;

// What stopped the drill short, with errno as it was then; `what` is null when nothing failed.
struct failure {
    const char* what = nullptr;
    int error = 0;
};

failure write_failure()
{
    return {"write error", errno};
}

// Consumes the rest of a token, up to white space or the end of input, without storing it.
void skip_rest_of_token(std::istream& in)
{
    using traits = std::istream::traits_type;
    const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
    try {
        std::streambuf& buffer = *in.rdbuf();
        for (auto c = buffer.sgetc(); !traits::eq_int_type(c, traits::eof()) &&
                                      !ctype.is(std::ctype_base::space, traits::to_char_type(c));
             c = buffer.snextc()) {
        }
    } catch (...) {
        // A file buffer throws on a read error; the stream's own extractors turn that into badbit.
        in.setstate(std::ios_base::badbit);
    }
}

// Reads the next token into `answer`, keeping at most kept_bytes of it. False if no whole token
// was read: the input ended or failed first. A token that a failed read cut short is not whole.
bool read_answer(std::istream& in, std::string& answer)
{
    if (!(in >> std::setw(kept_bytes) >> answer)) {
        return false;
    }
    if (answer.size() == static_cast<std::size_t>(kept_bytes)) {
        skip_rest_of_token(in);
    }
    return !in.bad();
}

// Asks, reads and judges until the word end or the end of input, then writes the tally.
failure drill(const qcode_table& table, std::istream& in, std::ostream& out)
{
    const int n = static_cast<int>(table.size());
    std::uint64_t right = 0;
    std::uint64_t wrong = 0;
    std::string answer;
    failure read_failure;

    // Once a flush fails the stream is bad and writes nothing more, so one check after each
    // group of writes stops the drill at the first failed flush.
    for (;;) {
        const qcode_entry& entry = table[static_cast<std::size_t>(std::rand() % n)];
        // The phrase must be on screen before the read blocks, whatever stream is tied to `in`.
        out << "Napiste Q znacku patriacu nasledujucemu vyrazu:\n" << entry.second << std::endl;
        if (!out) {
            return write_failure();
        }

        // No token before the word end ends the drill just as the word end does; asking again
        // could never be answered.
        if (!read_answer(in, answer)) {
            if (in.bad()) {
                read_failure = {"read error", errno};
            }
            break;
        }
        if (answer == "end") {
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
        if (!out) {
            return write_failure();
        }
    }

    out << "Vysledy:\n"
        << "OK  " << right << '\n'
        << "ZLE " << wrong << '\n'
        << std::flush;
    if (!out) {
        return write_failure();
    }
    return read_failure;
}

// The stream buffer reads ahead in blocks. A file that later readers share, as in
// `{ malkor; cat; } < answers`, must go on just past the last byte the drill used, so what was
// read ahead is given back by seeking there. A pipe or a terminal cannot seek and is left as it is.
void give_back_read_ahead(std::istream& in)
{
    if (in.bad()) {
        return;
    }
    in.clear();
    const std::istream::pos_type used = in.tellg();
    if (used != std::istream::pos_type(-1)) {
        in.seekg(used);
    }
}

void report(std::ostream& err, std::string_view program, const failure& failed)
{
    std::string line(program);
    line.append(": ").append(failed.what);
    if (failed.error != 0) {
        line.append(": ").append(std::strerror(failed.error));
    }
    line += '\n';
    err << line << std::flush;
}

} // namespace

void convert::operator()(char& c) const noexcept
{
    // toupper takes the byte's value, so 0x80-0xFF must not be sign-extended.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

int quiz(const qcode_table& table, std::string_view program)
{
    // The drill is the only user of the standard streams, so they need not stay in step with
    // C stdio; unsynchronised they buffer on their own and cost less per character.
    std::ios_base::sync_with_stdio(false);
    return quiz(table, program, std::cin, std::cout, std::cerr, static_cast<unsigned>(std::time(nullptr)));
}

int quiz(const qcode_table& table, std::string_view program, std::istream& in, std::ostream& out,
         std::ostream& err, unsigned seed)
{
    assert(!table.empty());
    std::srand(seed);
    const failure failed = drill(table, in, out);
    give_back_read_ahead(in);
    if (failed.what == nullptr) {
        return 0;
    }
    report(err, program, failed);
    return 1;
}
