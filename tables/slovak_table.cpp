/*
 * Builds a new table on each call from the included initialisers.
 */
#include "tables/slovak_table.hpp"

qcode_table slovak_table()
{
    return {
#include "tables/slovak_entries.inc"
    };
}
