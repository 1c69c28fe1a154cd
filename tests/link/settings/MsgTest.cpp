/*
 * Checks the catalogue of operator messages, which gives a text for a number in Serbian or
 * English. The language set on the catalogue decides which of the two fixed tables GetMsg answers
 * from, and the tests compare it with those tables directly. One shared list says which numbers
 * have a text.
 */
#include "P00_msg.h"

#include <gtest/gtest.h>

namespace kalvento {
namespace {

// The numbers that have a text; 7 to 49 and 57 are gaps. A message added to the catalogue must be
// added here too, or the test for empty numbers fails.
constexpr int kFilled[] = {0, 1, 2, 3, 4, 5, 6, 50, 51, 52, 53, 54, 55, 56, 58, 59, 60, 61, 62, 63, 64};

bool IsFilled(int n) {
  for (const int filled : kFilled) {
    if (filled == n) return true;
  }
  return false;
}

TEST(Msg, EnglishOnlyForExactlyENG) {
  Msg catalogue;
  EXPECT_EQ(catalogue.Language(), "SRB");
  EXPECT_EQ(catalogue.GetMsg(50), "Akcija zahteva ZATVARANJE dana!");

  catalogue.SetLanguage("ENG");
  for (const int n : kFilled) EXPECT_EQ(catalogue.GetMsg(n), Msg::English(n)) << n;
  EXPECT_EQ(catalogue.GetMsg(50), "Akction requires CLOSING A DAY!");

  // The catalogue stands on English when this loop begins, so "eng" has to switch it back to
  // Serbian, not merely leave it unchanged.
  for (const char* language : {"eng", "Eng", "ENG ", "SRB", "DEU", ""}) {
    catalogue.SetLanguage(language);
    for (const int n : kFilled) EXPECT_EQ(catalogue.GetMsg(n), Msg::Serbian(n)) << n << " " << language;
  }
}

TEST(Msg, EveryOtherNumberIsEmptyInBothLanguages) {
  Msg catalogue;
  for (const char* language : {"SRB", "ENG"}) {
    catalogue.SetLanguage(language);
    // Starts below the first number and includes kCount itself, so both edges must give an empty
    // text.
    for (int n = -1; n <= Msg::kCount; ++n) {
      EXPECT_EQ(catalogue.GetMsg(n).empty(), !IsFilled(n)) << n << " " << language;
    }
  }
  EXPECT_EQ(catalogue.GetMsg(1000), "");
}

// Texts are compared exactly, spelling, blanks and line feeds included.
TEST(Msg, TextsAsTheOperatorReadsThem) {
  EXPECT_EQ(Msg::Serbian(3),
            "Nestalo je papira na BON-u ili JOURNAL-u!\n\nPreporuka:\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE "
            "POLUGU!\n\n3. ZATVORITE POKLOPAC!\n\nPritisnite OK kada ga zamenite");
  EXPECT_EQ(Msg::English(3),
            "No paper on BON or JOURNAL tape!\n\nRecomendation:\n\n1. Change paper!\n\n2. Return LEVER!\n\n3. "
            "Close COVER!\n\nPress OK when finish");
  // En dashes (U+2013), and the English 55 without blanks around its dash,
  // 56 with two blanks before it.
  EXPECT_EQ(Msg::Serbian(54), "Polje CENA \u2013 mora biti od 0.01 do 990000");
  EXPECT_EQ(Msg::English(55),
            "Field KOLICINA / QUANTITY\u2013must be formated:\n\nNNNNN , NNN.N , NN.NN , N.NNN , not 0");
  EXPECT_EQ(Msg::English(56), "Field IZNOS / AMOUNT  \u2013 must be from 0 till 9900000");
  EXPECT_EQ(Msg::Serbian(61), "Polje DISC_PERC \u2013 mora biti od -99.00 do 99.00");
  EXPECT_EQ(Msg::English(4).find("1. Check and set PC time \n2."), Msg::English(4).find("1. Check"));
}

}  // namespace
}  // namespace kalvento
