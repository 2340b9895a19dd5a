/*
 * Appends copies of the Slovak entries to the Czech table, so Slovak index 0 becomes 57.
 */
#include "tables/bilingual_table.hpp"

#include "tables/czech_table.hpp"
#include "tables/slovak_table.hpp"

qcode_table bilingual_table()
{
    qcode_table table = czech_table();
    const qcode_table slovak = slovak_table();
    table.insert(table.end(), slovak.begin(), slovak.end());
    return table;
}
