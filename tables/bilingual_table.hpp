#ifndef TABLES_BILINGUAL_TABLE_HPP
#define TABLES_BILINGUAL_TABLE_HPP

#include "drill/quiz.hpp"

// The 84 entries of the bilingual edition: the Czech table, then the Slovak one.
qcode_table bilingual_table();

#endif
