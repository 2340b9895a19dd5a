/*
 * Pins the Czech table from three sides: the full ordered list of codes, the exact bytes of
 * selected phrases, and rules that each phrase must meet. The rules rest on two sets of codes, one
 * for phrases that ask nothing and one for phrases with a value to fill in. A changed or added
 * entry therefore has to agree with the code list, with its quoted phrase if it has one, and with
 * both sets.
 */
#include <gtest/gtest.h>

#include "tables/czech_table.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Independent of with_value: QSI is in both sets, as its phrase has a value to fill in but no
// question mark.
const std::set<std::string> statements{"QAZ", "QCZ", "QHL", "QHM", "QLH", "QML", "QQQ", "QSF",
                                       "QSH", "QSI", "QSN", "QST", "QWN", "QXX", "QYB"};

const std::set<std::string> with_value{"QRA", "QRB", "QRG", "QRL", "QRM", "QRW", "QRX", "QRY",
                                       "QRZ", "QSF", "QSG", "QSH", "QSI", "QSM", "QSN", "QSP",
                                       "QSW", "QSX", "QSY", "QTH", "QTR", "QTU", "QWN", "QYB"};

// The bytes beyond printable ASCII that a phrase may hold, and the codes that may hold each.
bool byte_allowed(unsigned char byte, const std::string& code)
{
    switch (byte) {
    case 0x85:
        return with_value.count(code) == 1;
    case 0x84:
    case 0x93:
        // The opening and closing marks share one rule; whether they come in pairs is left to the
        // exact phrases quoted below.
        return code == "QRH" || code == "QSV";
    case 0x96:
        return code == "QAZ" || code == "QRK";
    default:
        // Control characters fail here. A line feed inside a phrase would split the single line on
        // which the drill shows it.
        return byte >= 0x20 && byte <= 0x7e;
    }
}

} // namespace

TEST(czech_table, holds_one_entry_per_code_in_order)
{
    const std::vector<std::string> codes{"QAZ", "QCZ", "QHL", "QHM", "QLH", "QML", "QQQ", "QRA", "QRB", "QRG",
                                         "QRH", "QRI", "QRJ", "QRK", "QRL", "QRM", "QRN", "QRO", "QRP", "QRQ",
                                         "QRS", "QRT", "QRU", "QRV", "QRW", "QRX", "QRY", "QRZ", "QSA", "QSB",
                                         "QSD", "QSF", "QSG", "QSH", "QSI", "QSK", "QSL", "QSM", "QSN", "QSO",
                                         "QSP", "QSQ", "QST", "QSU", "QSV", "QSW", "QSX", "QSY", "QSZ", "QTC",
                                         "QTH", "QTR", "QTU", "QWN", "QXX", "QYB", "QZF"};
    const qcode_table table = czech_table();
    // Sized beforehand because transform assigns to existing elements and does not grow the
    // vector.
    std::vector<std::string> table_codes(table.size());
    std::transform(table.begin(), table.end(), table_codes.begin(),
                   [](const qcode_entry& entry) { return entry.first; });
    // Comparing whole vectors catches a missing, extra, repeated or misplaced code in one check.
    EXPECT_EQ(table_codes, codes);
}

TEST(czech_table, quoted_phrases_are_exact)
{
    // Positions count from 1. The phrase at position 14 is written as two literals because a hex
    // escape takes in every hex digit after it: \x965 would be read as one escape, not as the byte
    // 0x96 and the digit 5.
    const struct {
        std::size_t position;
        const char* code;
        std::string phrase;
    } quoted[] = {
        // clang-format off
        {1, "QAZ", "Mistni bourka \x96 vypinam stanici"},
        {8, "QRA", "Jake je jmeno (volaci znak Vasi) stanice ? Jmeno (volaci znak) me stanice je \x85"},
        {9, "QRB", "Jak daleko jste priblizne od me stanice? Vzdalenost mezi nasimi stanicemi je asi \x85 km"},
        {11, "QRH", "Meni se muj kmitocet? Vas kmitocet se meni (\x84ujizdi\x93)"},
        {12, "QRI", "Jaky je ton meho vysilani? Ton Vaseho vysilani je dobry (promenny, spatny)"},
        {14, "QRK", "Prijimate me dobre? Vas signal je 1\x96"
                    "5 (dokonale cisty)"},
        {25, "QRW", "Mam sdelit stanici \x85 ze volate na \x85 kHz? Prosim oznamte stanici \x85 , ze ji volam na .. kHz!"},
        {35, "QSI", "Nemohl jsem prerusit Vase vysilani (nebo oznamit stanici \x85, ze ji volate)"},
        {38, "QSM", "Mam opakovat posledni zpravu? Opakujte posledni zpravu (nebo zpravu cislo \x85)"},
        {40, "QSO", "Muzete se spojit s jinou stanici primo nebo zprostredkovane? Mohu, primo nebo zprostredkovane"},
        {43, "QST", "Sdeleni vsem radioamaterum"},
        {45, "QSV", "Mam vysilat radu \x84V\x93 pro naladeni? Vyslete radu \x84V\x93 pro naladeni"},
        {46, "QSW", "Budete vysilat na tomto kmitoctu (nebo na \x85 kHz)? Budu vysilat na tomto kmitoctu (nebo na \x85 kHz)"},
        // clang-format on
    };
    const qcode_table table = czech_table();
    // A wrong size stops the test before the loop indexes the table, where position 46 reads index
    // 45.
    ASSERT_EQ(table.size(), 57U);
    for (const auto& q : quoted) {
        EXPECT_EQ(table[q.position - 1], qcode_entry(q.code, q.phrase)) << "position " << q.position;
    }
}

TEST(czech_table, every_phrase_keeps_the_rules_of_its_code)
{
    for (const qcode_entry& entry : czech_table()) {
        const std::string& code = entry.first;
        const std::string& phrase = entry.second;
        SCOPED_TRACE(code);
        // The limits count bytes, which equal characters here because Windows-1250 uses one byte
        // for each.
        EXPECT_GE(phrase.size(), 21U);
        EXPECT_LE(phrase.size(), 99U);
        for (const char c : phrase) {
            // On failure the byte passes through unsigned char before int, so 0x85 is printed as
            // 133, not as -123 where char is signed.
            EXPECT_TRUE(byte_allowed(static_cast<unsigned char>(c), code))
                << "byte " << static_cast<int>(static_cast<unsigned char>(c));
        }
        // A value to fill in is marked exactly where the code carries one.
        EXPECT_EQ(phrase.find('\x85') != std::string::npos, with_value.count(code) == 1);
        // A statement asks nothing; every other phrase is a question and its answer.
        if (statements.count(code) == 1) {
            EXPECT_EQ(phrase.find('?'), std::string::npos);
        } else {
            const std::size_t mark = phrase.find('?');
            // Without this stop, npos + 1 would wrap to 0 and the next check would look at the
            // phrase's first character. It ends the whole test, so the entries after a failing one
            // are not examined.
            ASSERT_NE(mark, std::string::npos);
            // The mark ends the question, or stands in parentheses or at the very end.
            EXPECT_TRUE(mark + 1 == phrase.size() || phrase[mark + 1] == ' ' || phrase[mark + 1] == ')');
        }
    }
}
