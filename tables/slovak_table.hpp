#ifndef TABLES_SLOVAK_TABLE_HPP
#define TABLES_SLOVAK_TABLE_HPP

#include "drill/quiz.hpp"

// The 27 Slovak entries, in their fixed order.
qcode_table slovak_table();

#endif
