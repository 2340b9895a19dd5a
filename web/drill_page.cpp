// Connects the page to the drill: the learner's lines come in as standard input would, and the
// drill's bytes go out to the page at each flush, undecoded. The drill runs unchanged; its
// blocking read is suspended (Asyncify) until the page has a line for it.
#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/czech_table.hpp"
#include "tables/slovak_table.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <array>
#include <clocale>
#include <cstddef>
#include <ctime>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// The bodies of EM_JS and EM_ASYNC_JS are JavaScript.
// clang-format off

// Waits until the page has input, then copies at most `capacity` bytes of it to `buffer`.
// Returns how many; 0 once the page has ended the input.
EM_ASYNC_JS(int, page_read, (char* buffer, int capacity), {
    const bytes = await Module["readInput"](capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

// Hands `count` bytes to the page; `channel` is 1 for the drill's output, 2 for its diagnostics.
EM_JS(void, page_write, (int channel, const char* bytes, int count), {
    Module["writeOutput"](channel, HEAPU8.slice(bytes, bytes + count));
});

// Hands the page the phrases of the Czech table, `count` bytes, each ending in a newline.
EM_JS(void, page_czech_phrases, (const char* bytes, int count), {
    Module["czechPhrases"](HEAPU8.slice(bytes, bytes + count));
});

// clang-format on

namespace {

// Standard input as the page gives it: the learner's lines, each ending in a newline.
class page_input : public std::streambuf {
protected:
    int_type underflow() override
    {
        const int count = page_read(buffer_.data(), static_cast<int>(buffer_.size()));
        if (count <= 0) {
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
        return traits_type::to_int_type(buffer_.front());
    }

private:
    std::array<char, 256> buffer_{};
};

// A standard output whose bytes reach the page when the drill flushes, as a console shows them.
class page_output : public std::streambuf {
public:
    explicit page_output(int channel) : channel_(channel) { reset(); }

protected:
    int_type overflow(int_type c) override
    {
        hand_over();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        hand_over();
        return 0;
    }

private:
    void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    void hand_over()
    {
        if (pptr() != pbase()) {
            page_write(channel_, pbase(), static_cast<int>(pptr() - pbase()));
        }
        reset();
    }

    int channel_;
    std::array<char, 1024> buffer_{};
};

} // namespace

// Runs one drill of the edition named, "velkor" or "malkor", on the page's input and output,
// with the seed the page gives: its clock in milliseconds, so that two drills started within a
// second ask differently. Returns the drill's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int run_drill(const char* edition, unsigned seed)
{
    const std::string_view program = std::string_view(edition) == "velkor" ? "velkor" : "malkor";
    const qcode_table table = program == "velkor" ? bilingual_table() : slovak_table();
    page_input input;
    page_output output(1);
    page_output diagnostics(2);
    std::istream in(&input);
    std::ostream out(&output);
    std::ostream err(&diagnostics);
    in.tie(&out);
    return quiz(table, program, in, out, err, seed);
}

// Tells the page which phrases are Czech, so that it can mark their language: a screen reader
// then reads them with its Czech voice.
extern "C" EMSCRIPTEN_KEEPALIVE void tell_czech_phrases()
{
    std::string phrases;
    for (const qcode_entry& entry : czech_table()) {
        phrases += entry.second;
        phrases += '\n';
    }
    page_czech_phrases(phrases.data(), static_cast<int>(phrases.size()));
}

// The drill formats no date or time, but the library's locales name strftime: without these, the
// module's glue carries its JavaScript form, a quarter of the page's script. Never called.
extern "C" std::size_t strftime(char* /*out*/, std::size_t /*size*/, const char* /*format*/,
                                const std::tm* /*time*/)
{
    return 0;
}
extern "C" std::size_t strftime_l(char* /*out*/, std::size_t /*size*/, const char* /*format*/,
                                  const std::tm* /*time*/, locale_t /*locale*/)
{
    return 0;
}
