// Writes both editions' tables as JSON, for the browser tests to map a phrase on screen to its
// code: {"malkor": [[code, phrase], ...], "velkor": [...]}, each phrase's bytes as hex digits,
// since they are Windows-1250 and JSON text is Unicode.
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"

#include <cstdio>
#include <iostream>

namespace {

void write_table(std::ostream& out, const qcode_table& table)
{
    const char* separator = "";
    out << '[';
    for (const qcode_entry& entry : table) {
        out << separator << "[\"" << entry.first << "\", \"";
        for (const char c : entry.second) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
            out << hex;
        }
        out << "\"]";
        separator = ",\n";
    }
    out << ']';
}

} // namespace

int main()
{
    std::cout << "{\"malkor\": ";
    write_table(std::cout, slovak_table());
    std::cout << ",\n\"velkor\": ";
    write_table(std::cout, bilingual_table());
    std::cout << "}\n";
    return std::cout.flush() ? 0 : 1;
}
