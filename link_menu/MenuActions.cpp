#include "MenuActions.h"

#include <array>

#include "CommandCodes.h"

namespace kalvento {
namespace {

// Nine entries for each of the first two columns and ten for the third make 28. An extra entry
// would not compile, but a missing one would leave an empty panel at the end.
constexpr std::array<MenuPanelEntry, 28> kPanels{{
    {'1', "1. Presek stanja - X", 0, 0},
    {'2', "2. Dnevni izveštaj - Z", 0, 1},
    {'3', "3. Mesečni izveštaj", 0, 2},
    {'4', "4. Periodični izveštaj", 0, 3},
    {'5', "5. Artikli prodati u danu", 0, 4},
    {'6', "6. Obriši artikle iz FP", 0, 5},
    {'7', "7. Sačuvaj artikle u file", 0, 6},
    {'8', "8.  Vrati promet za period", 0, 7},
    {'9', "9.", 0, 8},
    {'A', "A. Ubaci depozit u kasu", 1, 0},
    {'B', "B. Povuci depozit iz kase", 1, 1},
    {'C', "C. Pređi na letnje vreme", 1, 2},
    {'D', "D. Pređi na zimsko vreme", 1, 3},
    {'E', "E. Uvid u Log file", 1, 4},
    {'F', "F. Slobodna komanda", 1, 5},
    {'G', "G.", 1, 6},
    {'H', "H. ", 1, 7},
    {'I', "I.", 1, 8},
    {'J', "J. Otvori sef za novac", 2, 0},
    {'K', "K. Proveri displej za kupca", 2, 1},
    {'L', "L. Podesi zaglavlja", 2, 2},
    {'M', "M. Status printera", 2, 3},
    {'N', "N.", 2, 4},
    {'P', "P. Promene poreza u periodu", 2, 5},
    {'R', "R. Uđi u sistem PDV (G,Đ,E)", 2, 6},
    {'S', "S. Izađi iz sistema PDV (A)", 2, 7},
    {'T', "T.", 2, 8},
    {'X', "X. Kraj rada", 2, 9},
}};

// Shared by keys '1' to '5'.
constexpr std::string_view kReportPaper = "PROVERITE BON i JOURNAL TRAKU!\r\n\r\nPotreban je 1 metar papira!";

}  // namespace

// The span points into a constant that lives as long as the program, so callers may keep it.
std::span<const MenuPanelEntry> MenuPanelTable() { return kPanels; }

bool IsNoActionKey(char key) {
  // Only clicks and the cursor need this test; the key handlers list just the keys that act.
  return key == '9' || key == 'G' || key == 'H' || key == 'I' || key == 'N' || key == 'T';
}

std::string_view ConfirmationText(char key) {
  switch (key) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
      return kReportPaper;
    case '6':
      return "SVI ARTIKLI IZ PRINTERA BIĆE OBRISANI!\r\n\r\nDa li je dan zatvoren?";
    case '7':
      return "ARTIKLI IZ BAZE BIĆE SAČUVANI.";
    case '8':
      return "PONOVO POŠALJI PROMET.";
    case 'A':
      return "UBACI DEPOZIT U KASU.";
    case 'B':
      return "POVUCI DEPOZIT IZ KASE.";
    case 'C':
      return "PREĐI NA LETNJE VREME (+1 h).";
    case 'D':
      return "PREĐI NA ZIMSKO VREME (-1 h).";
    case 'F':
      return "POŠALJI KOMANDU.";
    case 'J':
      return "OTVORI SEF ZA NOVAC.";
    case 'K':
      return "NA DISPLAY ĆE BITI PRIKAZANO\r\n\r\nDRAVIKON 0123456789*\r\n\r\nTEST DISPLAY 012345*";
    case 'L':
      return "PROMENITE FOOTER";
    case 'M':
      return "STATUS PRINTERA.";
    case 'P':
      return "ŠTAMPAJ PROMENE PORESKIH GRUPA.\r\n\r\nIzveštaj za poresku upravu.";
    case 'R':
      return "UĐI U SISTEM PDV-a.\r\n\r\n1 - G = 0%, 3 - Đ = 18%, 4 - E = 8%";
    case 'S':
      return "IZAĐI IZ SISTEMA PDV-a.\r\n\r\n0 - A = 0%";
    default:
      return {};
  }
}

DialogLayout LayoutFor(char key) {
  // 'J' has input and still fits the compact form: its group ends at 80 + 70 = 150, above the
  // buttons at 160. The last line of 'L' starts at 178 and needs the tall one.
  switch (key) {
    case '3':
    case '4':
    case '8':
    case 'A':
    case 'B':
    case 'F':
    case 'K':
    case 'L':
      return DialogLayout::Tall;
    default:
      return DialogLayout::Compact;
  }
}

std::vector<int> CommandCodes(char key) {
  using enum command::Code;
  switch (key) {
    case '1':
      return {kXReport};
    case '2':
      return {kDayClose};
    case '3':
    case '4':
      return {kPeriodicReport};
    case '5':
      return {kArticlesSold};
    case '6':
      return {kDeleteAllArticles};
    case '7':
      return {kSaveArticles};
    case '8':
      return {kResendTurnover};
    case 'A':
      return {kCashIn};
    case 'B':
      return {kCashOut};
    case 'C':
      return {kSummerTime};
    case 'D':
      return {kWinterTime};
    case 'J':
      return {kOpenDrawer};
    case 'K':
      return {kDisplayUpper, kDisplayLower};
    // Header lines 7 to 10.
    case 'L':
      return {kFirstHeaderLine + 6, kFirstHeaderLine + 7, kFirstHeaderLine + 8, kLastHeaderLine};
    case 'M':
      return {kPrinterStatus};
    case 'P':
      return {kTaxChangeReport};
    case 'R':
      return {kEnterVat};
    case 'S':
      return {kLeaveVat};
    default:
      return {};
  }
}

}  // namespace kalvento
