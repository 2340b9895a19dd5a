// velkor: the Q-code drill over the Czech table followed by the Slovak one.
#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"

int main()
{
    const qcode_table table = bilingual_table();
    return quiz(table, "velkor");
}
