#ifndef TABLES_CZECH_TABLE_HPP
#define TABLES_CZECH_TABLE_HPP

#include "drill/quiz.hpp"

// The 57 Czech entries, one per code, sorted by code. The phrases are Windows-1250 text:
// besides ASCII they hold 0x85 (ellipsis, where a value goes), 0x84 and 0x93 (quotation
// marks) and 0x96 (en dash).
qcode_table czech_table();

#endif
