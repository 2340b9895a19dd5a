/*
 * Pins the Slovak table to a full literal copy, comparing size first and then each code and phrase
 * by position, so an edit to the table's wording, order or length has to be repeated here. Order
 * counts because the drill picks entries by index: a reordered table would ask different questions
 * for the same seed.
 */
#include <gtest/gtest.h>

#include "tables/slovak_table.hpp"

TEST(slovak_table, holds_the_27_entries_in_order)
{
    // A phrase is a question and its reply joined by a tab, except entry 19, which has no tab. QSO
    // stands twice, as entries 18 and 19 with different phrases, so a code alone does not identify
    // an entry.
    const qcode_table expected{
        {"QRA", "Aka je volacia znacka vasej stanice?\tVolacia znacka mojej stanice je ..."},
        {"QRB", "Aka je vzdialenost medzi nasimi stanicami?\tVzdialenost medzi nasimi stanicami je ... km."},
        {"QRG", "Aka je moja frekvencia?\tVasa frekvencia je ... kHz (MHz)."},
        {"QRL", "Ste zamestnany (zaneprazdneny)?\tSom zamestnany (zaneprazdneny)."},
        {"QRM", "Ste ruseny inymi stanicami?\tSom ruseny inymi stanicami."},
        {"QRN", "Ste ruseny atmosferickymi poruchami?\tSom ruseny atmosferickymi poruchami."},
        {"QRO", "Mam (mozete) zvysit vysielaci vykon?\tZvyste vysielaci vykon."},
        {"QRP", "Mam (mozete) znizit vysielaci vykon?\tZnizte vysielaci vykon."},
        {"QRQ", "Mam (mozete) vysielat rychlejsie?\tVysielajte rychlejsie."},
        {"QRS", "Mam (mozem) vysielat pomalsie?\tVysielajte pomalsie."},
        {"QRT", "Mam prestat vysielat?\tPrestante vysielat."},
        {"QRU", "Mate pre mna nieco?\tNemam pre vas nic."},
        {"QRV", "Ste pripraveny?\tSom pripraveny."},
        {"QRX", "Mam cakat kedy ma zavolate?\tCakajte ... min (hod). Zavolam vas o ..."},
        {"QRZ", "Kto ma vola?\tVola vas ..."},
        {"QSB", "Kolisa sila mojho signalu?\tSila vasho signalu kolisa."},
        {"QSL", "Mozete mi potvrdit prijem?\tPotvrdzujem prijem."},
        {"QSO", "Mozete pracovat s ... ?\tMozem pracovat s ..."},
        {"QSO", "Oznacenie radioamaterskeho spojenia"},
        {"QSP", "Mozete sprostredkovat spravu?\tMozem sprostredkovat spravu."},
        {"QSV", "Mam vysielat radu V?\tVysielajte radu V."},
        {"QSX", "Budete pocuvat na frekvencii ... kHz?\tPocuvam na ... kHz."},
        {"QSY", "Mam sa preladit na inu frekvenciu?\tPreladte sa na inu frekvenciu."},
        {"QTC", "Mate pre mna spravu?\tMam pre vas spravu."},
        {"QTH", "Ake je vase stanovisko?\tMoje stanovisko je ..."},
        {"QTR", "Aky je presny cas?\tPresny cas je ..."},
        {"QZF", "Mam sa naladit presne na vasu frekvenciu?\tNaladte sa presne na moju frekvenciu."},
    };
    const qcode_table table = slovak_table();
    // Ends the test on a size mismatch, since the loop would otherwise index past the end of a
    // shorter table.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Does not stop at a mismatch, so one run lists each differing entry, counted from 1:
        // index 17 is reported as entry 18.
        EXPECT_EQ(table[i], expected[i]) << "entry " << i + 1;
    }
}
