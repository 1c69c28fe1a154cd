/*
 * Looks up operator messages by number in one constant table and hands out a copy of the text.
 * GetMsg checks the range and picks the language, while Serbian and English each fetch one column
 * directly; all of them end in the same linear search. A number without a row gives empty text
 * instead of an error, and the fallback from English to Serbian rests on that. The table is fixed
 * at compile time, so the language is the only state that can change.
 */
#include "P00_msg.h"

#include <string_view>

namespace kalvento {
namespace {

// One row of the table. The views point at string literals, which live as long as the program, so
// a row owns nothing and can be built at compile time. Numbers may have gaps: the rows cover 0 to
// 6, 50 to 56 and 58 to 64.
struct Entry {
  // The lookup key, not a position: rows can be moved freely, but renumbering one leaves callers
  // of the old number with empty text. Keep it below Msg::kCount, or GetMsg can't reach the row.
  int number;
  // The text GetMsg falls back to, so a row needs it even when the English one is filled.
  std::string_view serbian;
  // May be left empty; GetMsg then shows the Serbian text of the same row.
  std::string_view english;
};

// Entries that hold text; the dashes of 54 to 56 and 61 are en dashes.
constexpr Entry kEntries[] = {
    {0, "Baza podataka necitljiva!\n\nPreporuka:\n\nPozovite Dravikon-u",
     "Database can not be read!\n\nRecomendation:\n\n1. Call Dravikon"},
    {1,
     "Prekid komunikacije sa FP-550!\nProgram ce biti prekinut!\n\nPreporuka:\n\n1. Proverite sve kablove\n\n2. "
     "Proverite da li svetli zelena lampica na FP-550\n\n3. Proverite da li svetli L1 lampica na GPRS modemu",
     "Communication with FP-550 interupted!\nProgram will shutdown!\n\nRecomendation:\n\n1. Check all cables\n\n2. "
     "Check green led on FP-550\n\n3. Check green led on L1 on GPRS modem"},
    {2, "Kabl DISPLAY-ja za kupca verovatno u prekidu!\nProdaja nije moguca\n\nPreporuka:\n\nProverite kabl",
     "Customer DISPLAY cable probable broken!\nSales is forbidden\n\nRecomendation:\n\n1. Check cable"},
    {3,
     "Nestalo je papira na BON-u ili JOURNAL-u!\n\nPreporuka:\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE POLUGU!\n\n3. "
     "ZATVORITE POKLOPAC!\n\nPritisnite OK kada ga zamenite",
     "No paper on BON or JOURNAL tape!\n\nRecomendation:\n\n1. Change paper!\n\n2. Return LEVER!\n\n3. Close "
     "COVER!\n\nPress OK when finish"},
    {4,
     "Razlika vremena na stampacu i racunaru je veca od definisane!\n\nPreporuka:\n\n1. Proverite / podesite vreme na "
     "racunaru\n2. Podesite zimsko / letnje vreme na stampacu, kroz program Brovinta-menu\n3. Odnesite stampac u "
     "servis da se podesi vreme",
     "Time difference between PC and FP-550 is more then defined!\n\nRecomendation:\n\n1. Check and set PC time \n2. "
     "Check winter/summer time on FP-550, with Brovinta-menu\n3. Set time in certified service center"},
    {5, "Program zahteva Brovinta.fdb ver.300!\nProgram ce biti prekinut!\n\nPreporuka:\n\nPozovite Dravikon-u",
     "Program requires Brovinta.fdb ver.300!\nProgram will shutdown!\n\nRecomendation:\n\n1. Call Dravikon"},
    {6, "Ovaj FP-550 NIJE fiskalizovan!\nRadite na sopstvenu odgovornost!",
     "This FP-550 IS NOT fiskalized!\nYou are working at wour own responsibility!"},
    {50, "Akcija zahteva ZATVARANJE dana!", "Akction requires CLOSING A DAY!"},
    {51, "Poreske grupe nisu setovane!\n\nPreporuka:\n\nOdnesite stampac u servis",
     "Tax group are not set!\n\nRecomendation:\n\nTake printer in certified service center"},
    {52, "Brisanje svih artikala iz stampaca nije uspelo!\n\nPreporuka:\n\nPozovite ovlasceni servis ili Dravikon-u",
     "Deleting article from Printer is not sucessfull!\n\nRecomendation:\n\nCall sertified service center or Dravikon"},
    {53,
     "Struktura ABC file-e neodgovarajuca!\n\nPreporuka:\n\n1. Mora da ima klauzulu KRAJBONA\n2. Mora da ima od 1 do "
     "250 stavki",
     "Structure of ABC file wrong!\n\nRecomendation:\n\n1. Must have clause KRAJBONA\n2. Must have from 1 till 250 "
     "items"},
    {54, "Polje CENA – mora biti od 0.01 do 990000", "Field CENA / PRICE – must be from 0.01 till 990000"},
    {55, "Polje KOLICINA – mora biti po formatu:\n\nNNNNN , NNN.N , NN.NN , N.NNN , nije 0",
     "Field KOLICINA / QUANTITY–must be formated:\n\nNNNNN , NNN.N , NN.NN , N.NNN , not 0"},
    {56, "Polje IZNOS stavke – mora biti u opsegu od 0 do 9900000",
     "Field IZNOS / AMOUNT  – must be from 0 till 9900000"},
    {58,
     "Ne postoje uslovi za promenu poreskih grupa!\n\nPreporuka:\n\n1. Zatvorite dan\n2. Obrisite artikle iz FP-550 i "
     "baze",
     "Tax group can not be changed!\n\nRecomendation:\n\n1. Close a day\n2. Delete articles from FP-550 and database"},
    {59, "NEUSPESNA promena poreskih grupa!", "Tax group change unsucessfull!"},
    {60, "Poreska grupa je nevazeca\n\nPreporuka:\n\nUnesite vazecu",
     "Tax group wrong\n\nRecomendation:\n\nEnter valid"},
    {61, "Polje DISC_PERC – mora biti od -99.00 do 99.00", "Field DISC_PERC – must be from -99.00 do 99.00"},
    {62, "Polja ART_ID, PLU_NAZIV, TAX_ID moraju imati vrednost", "Fields ART_ID, PLU_NAZIV, TAX_ID must have a value"},
    {63,
     "Podaci stampaca i baze za zatvoreni dan se ne slazu!\n\nPreporuka:\n\n1. Razlike su u file-u RZ u folderu "
     "odgovora i u Brovinta --reconcile\n2. Uporedite Z izvestaj stampaca sa prodajom dana\n3. Kada je razlika "
     "objasnjena, potvrdite je: meni F. Slobodna komanda 310\n4. Pozovite Dravikon-u",
     "Printer and database figures of the closed day differ!\n\nRecomendation:\n\n1. The differences are in the RZ "
     "file of the answer folder and in Brovinta --reconcile\n2. Compare the printer's Z report with the day's "
     "sales\n3. Once the difference is explained, acknowledge it: menu F. Slobodna komanda 310\n4. Call Dravikon"},
    {64,
     "Baza podataka pripada drugoj kasi!\nProgram ce biti prekinut!\n\nPreporuka:\n\n1. Svaka kasa radi sa svojom "
     "bazom: u LINK.INI podesite DbPath na bazu ove kase (jedan server moze da drzi baze svih kasa)\n2. Ako je broj "
     "ove kase promenjen namerno, vratite TerminalNo u LINK.INI ili pozovite Dravikon-u",
     "The database belongs to another till!\nProgram will shutdown!\n\nRecomendation:\n\n1. Every till works with its "
     "own database: set DbPath in LINK.INI to this till's database (one server can hold the databases of all "
     "tills)\n2. If this till's number was changed on purpose, set TerminalNo in LINK.INI back or call Dravikon"},
};

// Compares row by row, so the table needs no sorting; if two rows shared a number, the first would
// hide the second. The pointer leads into the constant table and stays valid for the whole run.
const Entry* Find(int n) {
  for (const Entry& entry : kEntries) {
    if (entry.number == n) return &entry;
  }
  // Reached for gaps such as 57; callers must test for null before reading a column.
  return nullptr;
}

}  // namespace

// Ignores the current language and checks no range itself: a number outside 0 to 99 gives empty
// text because the table has no such row.
std::string Msg::Serbian(int n) {
  const Entry* entry = Find(n);
  return entry == nullptr ? std::string() : std::string(entry->serbian);
}

// Does not fall back to Serbian; the empty result is how GetMsg learns that there is no English
// text.
std::string Msg::English(int n) {
  const Entry* entry = Find(n);
  return entry == nullptr ? std::string() : std::string(entry->english);
}

// With "ENG", number 50 gives the English column; with "SRB" or "eng" it gives the Serbian one.
// Number 57 under "ENG" misses in both columns and ends as empty text.
std::string Msg::GetMsg(int n) const {
  // -1 and 100 stop here without a search, while 99 passes and simply finds no row.
  if (n < 0 || n >= kCount) return {};
  if (language_ == "ENG") {
    if (std::string english = English(n); !english.empty()) return english;
  }
  return Serbian(n);
}

}  // namespace kalvento
