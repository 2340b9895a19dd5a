// malkor: the Q-code drill over the Slovak table.
#include "drill/quiz.hpp"
#include "tables/slovak_table.hpp"

int main()
{
    const qcode_table table = slovak_table();
    return quiz(table, "malkor");
}
