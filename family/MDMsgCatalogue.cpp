/*
 * Keeps the numbered message texts in memory and hands one out by its number. The texts stand in a
 * compact table of number and text pairs; the first valid lookup spreads that table over a fixed
 * array with one slot per possible number, and later lookups read the array directly. A
 * compile-time check on the table's numbers is what lets the spreading step write without testing
 * its index. Nothing changes once the array is built, so callers on different threads can share it
 * without a lock.
 */
#include "MDMsgCatalogue.h"

#include <algorithm>
#include <array>

namespace kalvento {
namespace {

// One row of the table below. It stays a plain aggregate of an int and a string_view, so that the
// rows can be written as brace lists and the whole table can be constexpr; the compile-time check
// under Slots() depends on that. A member whose constructor cannot run at compile time, such as
// one that reads a file, would break both the table and the check.
struct Entry {
  // The key of the message and the index of its slot. The position of a row in the table means
  // nothing: the numbers have gaps (4, 48, 65, 66, 69 and 111 are not filled), so the row numbered
  // 5 is the fifth one and sits at index 4. Rows may therefore be added in whatever order, but a
  // number once in use has to keep its text's meaning, because callers ask for messages by number
  // alone.
  int number;
  // A view of a string literal, which lives as long as the program, so neither the table nor the
  // array copies text. Where a row splits its text over several source lines, the compiler joins
  // the pieces with nothing between them: a line break in the message comes only from a written
  // \n, and a space at a split has to stand inside one of the quotes, as in row 9, where
  // "Pritisnite " ends with one. The length is taken up to the first zero character, so a text
  // cannot contain one.
  std::string_view text;
};

// The texts are kept exactly as the family's programs have always shown them,
// slips included (86 "!nProgram", 17 "Preporuka:" twice, 59 "Artiki").
constexpr Entry kEntries[] = {
    {0, "Neodgovarajuca kombinacija datuma\n\nPreporuka:\n\nDatum OD mora biti manji od datuma DO !"},
    {1, "Export podataka ZA, ZC uspesno sacuvan u C:\\Temp!"},
    {2, "Ne postoje uslovi za preuzimanje podataka\n\nPreporuka:\n\nIskljucite Brovinta!"},
    {3, "Preuzimanje zavrseno!"},
    {5, "Neodgovarajuca verzija baze!\nProgram ce biti prekinut!\n\nPreporuka:\n\nTrazite verziju Kvadrilo 304"},
    {6, "Polje broj dana - neodgovarajuci format!\n\nPreporuka:\n\nUnesite od 0 do 99!"},
    {7, "Potvrdite izabranu akciju!"},
    {8, "Uspesno izvrsena akcija!"},
    {9,
     "Postoje promene koje niste poslali na KASE!\n\nPreporuka:\n\nPritisnite OK da ih odmah posaljete\nPritisnite "
     "Cancel da ih posaljete kasnije"},
    {10, "Postoje promene koje niste poslali na KASE!\n\nPreporuka:\n\nPrvo posaljite promene na KASE!"},
    {11, "Ne moze MAX + 1\n\nPreporuka:\n\nPodesiti u Store.ini, parametar AutoID"},
    {12, "Polje SIFRA - neodgovarajuci format\n\nPreporuka:\n\nUnesite od 1 do 20 znakova"},
    {13,
     "Obavezno jedno od polja BarCode ili BrziKod\n\nPreporuka:\n\n1. Unesite BarCode od 7 do 13 znakova ili\n2. "
     "Unesite BrziKod od 1 do 6 znakova"},
    {14, "Polje NAZIV - neodgovarajuci format\n\nPreporuka:\n\nUnesite od 1 do 32 znaka"},
    {15, "Polje CENA - neodgovarajuci format\n\nPreporuka:\n\nUnesite broj od 0.01 do 990000"},
    {16, "Polje BARCODE - neodgovarajuci format\n\nPreporuka:\n\nUnesite od 7 do 13 cifara"},
    {17, "BARCODE vec postoji\n\nPreporuka:\n\nPreporuka:\nUnesite jedinstveni BarCode"},
    {18, "Polje BRZIKOD - neodgovarajuci format\n\nPreporuka:\n\nUnesite od 1 do 6 cifara"},
    {19, "BRZIKOD vec postoji\n\nPreporuka:\n\nUnesite jedinstveni BrziKod"},
    {20, "NAZIV artikla vec postoji\n\nPreporuka:\n\nUnesite jedinstveni naziv"},
    {21, "Poreska grupa je nevazeca\n\nPreporuka:\n\nUnesite vazecu"},
    {22, "Polje SIFRA kasira - neodgovarajuci format\n\nPreporuka:\n\nUnesite tacno 4 znaka"},
    {23, "SIFRA kasira vec postoji\n\nPreporuka:\n\nUnesite jedinstvenu Sifru"},
    {24, "Polje LOZINKA kasira - neodgovarajuci format\n\nPreporuka:\n\nUnesite tacno 4 znaka"},
    {25, "Promene poslate!"},
    {26, "Neodgovarajuca verzija baze!\nProgram ce biti prekinut!\n\nPreporuka:\n\nTrazite BAR verziju Skladorix 302"},
    {27, "Naziv file-a ne pocinje sa SCRIPT_ !\n\nPreporuka:\n\nTrazite file sa ispravnim nazivom"},
    {28, "SCRIPT_nnn je izvrsen!"},
    {29,
     "Stigle su promene iz Centrale\n\nPreporuka:\n\n1. Posaljite postojece promene\n2. Izadjite iz cenovnika\n3. "
     "Udjite u cenovnik"},
    {30, "Prilikom obrade generisane su vazne informacije!\n\nPreporuka:\n\nPogledajte folder Log"},
    {31,
     "Stigle su promene iz Centrale\n\nPreporuka:\n\n1. Pogledajte ih kroz Cenovnik/Stampa/Promene\n2. Posaljite "
     "promene na KASE\n3. Izadjite iz cenovnika\n4. Udjite u cenovnik"},
    {32, "Nema promena za slanje!"},
    {33, "Artikli su uspesno obrisani!"},
    {34, "Polje PIB - neodgovarajuci format\n\nPreporuka:\n\nUnesite tacno 9 cifara"},
    {35, "Uneli ste broj racuna/ponude koji ne postoji\n\nPreporuka:\n\nUnesite drugi broj racuna/ponude"},
    {36, "Preuzimanje podataka u toku!\n\nPreporuka:\n\n1. MOLIMO VAS SACEKAJTE!\n2. Po zavrsetku stampajte racune"},
    {37, "Polje RIZICNA AKCIJA LOZINKA - neodgovarajuci format\n\nPreporuka:\n\nUnesite tacno 6 znakova"},
    {38,
     "Polje KOLICINA - neodgovarajuci format\n\nPreporuka:\n\nUnesite po jednom od formata:\n\nNNNNN , NNN.N , NN.NN , "
     "N.NNN , nije 0"},
    {39, "Kasir je ostao ulogovan\n\nPreporuka:\n\nNastavite sa radom"},
    {40,
     "Postoji neslaganje broja artikala u stampacu i bazi!\n\nPreporuka:\n\nProgram ce usaglasiti stanje i oboriti "
     "kasu!\n\nUzmite dnevni isecak koji je napravljen!\n\nPo zavrsetku treptanja zelene sijalice na stampacu\nponovo "
     "startujte program.\n\nAko se pri startovanju poruka ponovi,\nverovatno je potrebna intervencija u "
     "servisu!\n\nPozovite Dravikon-u"},
    {41,
     "Prekid komunikacije sa FP-550!\nProgram ce biti prekinut!\n\nPreporuka:\n\nProverite kablove, napajanje FP-550 i "
     "GPRS modema..."},
    {42, "Ulogovan korisnik nema potrebna ovlascenja za rad!\n\nPreporuka:\n\nUlogujte se kao drugi korisnik"},
    {43, "Prodaja u toku!\n\nPreporuka:\n\nPlatite ili stornirajte racun"},
    {44, "Uneli ste iznos mnogo veci od iznosa racuna!\n\nPreporuka:\n\nUnesite iznos koji ste dobili od kupca"},
    {45,
     "Izabrani artikal nema definisan ni BarCode ni BrziKod!\n\nPreporuka:\n\nKroz cenovnik dodajte ili BarCode ili "
     "BrziKod"},
    {46, "Neodgovarajuca verzija baze!\nProgram ce biti prekinut!\n\nPreporuka:\n\nTrazite verziju Tesorina 300"},
    {47,
     "Prekid komunikacije sa FP-550!\n\nPreporuka:\n\nUpotreba programa NIJE dozvoljena po zakonu.\n\nRadite na "
     "sopstvenu odgovornost!\n\nNastavljate sa radom?"},
    {49, "Ovaj FP-550 NIJE fiskalizovan!\nProgram ce biti prekinut!"},
    {50, "Brovinta je izbacio ZUTU poruku!\n\nPreporuka:\n\nProverite BON i ZURNAL papir!"},
    {51,
     "U bazi kase postoje artikli sa poreskim grupama koje ne postoje u FP-550!\nArtikli iz kase ce biti "
     "OBRISANI!\n\nPreporuka:\n\nPonovo ubacite artikle u kasu"},
    {52,
     "Primljeni artikla su tipa R (renew)!\nProgram ce biti prekinut uz zatvaranje dana!\n\nPreporuka:\n\n1. sacekajte "
     "da FP-550 odstampa dnevni izvestaj\n2. sacekajte da prestane da blinka"},
    {53, "Prodali ste vec 100 stavki!\n\nPreporuka:\n\nMozete prodati jos MAX 20 stavki"},
    {54, "Polje IZNOS stavke - neodgovarajuci format\n\nPreporuka:\n\nIznos stavke je u opsegu od 0 do 9900000"},
    {55,
     "Zatvaranje dana u toku!\n\nPreporuka:\n\n1. proverite da ima papira na BON-u i ZURNAL-u\n2. sacekajte da FP-550 "
     "odstampa dnevni izvestaj\n3. sacekajte da prestane da blinka"},
    {56, "Zelite prekid rada?"},
    {57,
     "Stampa FISKALNIH ISECAKA nije moguca\ndok ste u administraciji!\n\nPreporuka:\n\nPri povratku 1. Aktiviraj Link"},
    {58, "Prelazaka na ZIMSKO/LETNJE vreme!\n\nPreporuka:\n\nMozete izvrsiti samo jednom u godini!"},
    {59, "Artiki su sacuvani u file-u LogArtikli.dat"},
    {60, "Neodgovarajuca verzija baze!\nProgram ce biti prekinut!\n\nPreporuka:\n\nTrazite verziju Brovinta 300"},
    {61, "Kabl DISPLAY-ja za kupca verovatno u prekidu!\nProdaja nije moguca\n\nPreporuka:\n\nProverite kabl"},
    {62,
     "Ako na DISPLAY-u nije prikazano:\n\n***___Dravikon___***\n__Kalvento_Resenja__\n\nPreporuka:\n\nPozovite "
     "ovlasceni servis"},
    {63, "Akcija zahteva ZATVARANJE dana!"},
    {64,
     "Nestalo je papira na BON-u ili JOURNAL-u!\n\nPreporuka:\n\n1. ZAMENITE PAPIR!\n\n2. VRATITE POLUGU!\n\n3. "
     "ZATVORITE POKLOPAC!\n\nPritisnite OK kada ga zamenite"},
    {67, "Ovaj FP-550 NIJE fiskalizovan!\nRadite na sopstvenu odgovornost!"},
    {68, "Potvrdite STORNO CELOG racuna!"},
    {70,
     "Format ABC file-e pogresan!\n\nPreporuka:\n\n1. mora da ima klauzulu KRAJBONA\n2. mora da ima od 1 do 250 "
     "stavki"},
    {71, "Nije aktivna nijedna poreska grupa!\n\nPreporuka:\n\nSetujte poreske grupe"},
    {72, "Neuspesno brisanje svih artikala iz stampaca!\n\nPreporuka:\n\nPozovite ovlasceni servis ili Dravikon-u"},
    {73,
     "Ne postoje uslovi za promeni poreskih grupa!\n\nPreporuka:\n\n1. zatvorite dan\n2. obrisite artikle iz FP-550 i "
     "baze"},
    {74, "Ne postoje uslovi za storno stavke!"},
    {75, "Trazena KARTICA ne postoji u bazi!"},
    {76, "Racun NEMA nijednu stavku!\n\nPreporuka:\n\nMora da ima od 1 do 120 stavki"},
    {77, "Dostignut MAX broj stavki ( 120 )!\n\nPreporuka:\n\nPlatite ili stornirajte racun"},
    {78, "Kontrola MINUS zaliha!\n\nPreporuka:\n\nPromenite kolicinu"},
    {79, "NEUSPESNO izvrsena akcija!"},
    {80, "Neuspesno formiran zahtev za prodaju artikla!"},
    {81, "Tip grupe artikla 2X - neodgovarajuci format"},
    {82, "Ne postoji artikal u bazi na osnovu zadatih kriterijuma!"},
    {83, "Pokusavate da prodate artikal sa dec kolicinom, koji nije na merenje!"},
    {84, "Polje POPUST - neodgovarajuci format\n\nPreporuka:\n\nPopust je u opsegu od 0 do MAX dozvoljenog"},
    {85, "Priprema Original racuna!\n\nPreporuka:\n\nUnesite potrebne podatke o partneru"},
    {86, "Ne postoje uslovi za dalji rad programa!nProgram ce biti prekinut!\n\nPreporuka:\n\nPogledaj <#1>"},
    {87, "Ne postoji file ili folder!\n\nPreporuka:\n\nPogledaj <#1>"},
    {88, "U bazi ima artikala <#1>"},
    {89, "Podaci su uspesno sacuvani u file <#1>"},
    {90, "Kolicina i vrednost zaliha su <#1>"},
    {91, "Neuspela fiskalizacija racuna!\n\nPreporuka:\n\nPogledaj <#1>"},
    {92, "Potvrdite STORNIRANJE artikla <#1>"},
    {93, "Polje CASHIN/OUT - neodgovarajuci format!"},
    {94, "Nije aktivna KLUB KARTICA <#1>"},
    {95, "Info o FP-550 <#1>"},
    {96, "Polje BROJ ISECKA - neodgovarajuci format!"},
    {97, "Potvrdite brisanje oznacenog podatka <#1>"},
    {98, "Artikal sa tom sifrom vec postoji!\n\nPreporuka:\n\nProverite u bazi"},
    {99, "Polje PROCENAT - neodgovarajuci format\n\nPreporuka:\n\nUnesite broj od -100 do 100"},
    {100, "Ne postoji artikal sa trazenim BarCode-om!\n\nPreporuka:\n\nUnesite drugi BarCode"},
    {101, "Ne postoji slog u bazi za uneti podatak!\n\nPreporuka:\n\nUnesite drugi podatak"},
    {102, "Ne mozete imati dva puta isti artikal u dokumentu!\n\nPreporuka:\n\nUnesite drugi artikal"},
    {103, "Trazeni program nije instaliran <#1>"},
    {104,
     "Da bi prihvatili eventualno pristigle NOVE verzije programa,\npotrebno je da izadjete iz svih aktivnih Kalvento "
     "programa!"},
    {105,
     "Postoje dokumenta koja nisu obradjena (zatvorena)!\nDalja obrada nije moguca!\n\nPreporuka:\n\nObradite "
     "(zatvorite) dokumenta"},
    {106, "Neodgovarajuca verzija baze!\nProgram ce biti prekinut!\n\nPreporuka:\n\nTrazite verziju Skladorix 308"},
    {107, "Obavezno popunite polje <#1>"},
    {108,
     "Stigle su promene iz Centrale\n\nPreporuka:\n\n1. Posaljite postojece promene\n2. Izadjite iz programa\n3. "
     "Ponovo startujte program"},
    {109,
     "Stigle su promene iz Centrale\n\nPreporuka:\n\n1. Pogledajte ih kroz Dokument <#1>\n2. Posaljite promene na "
     "KASE\n3. Izadjite iz programa\n4. Ponovo startujte program"},
    {110, "Stigle su promene iz Centrale - kalkulacija <#1>"},
    {112, "Ne postoje preduslovi za obradu DELA popisa!\n\nPreporuka:\n\nOtvorite dokument popisa"},
    {113,
     "Nisu ispunjeni potrebni uslovi za zatvaranje godine!\n\nPreporuka:\n\nObradite dokumenta u radu ili zatvorite "
     "otvorene dane"},
    {114,
     "Uslovi za zatvaranje tekuce godine:\n\n1. Popis odradjen i poslat na kase\n2. Da nemate zaboravljena i "
     "neobradjena dokumenta\n3. Da su svi radni dani u godini zatvoreni\n4. Da Vam je stanje lagera ispravno za prenos "
     "u novu godinu kao pocetno stanje\n\nNapomena:\nPosle ove potvrde TEKUCA godina ce biti zatvorena,\na NOVA godina "
     "otvorena"},
    {115,
     "Nova godina je uspesno otvorena sa pocetnim stanjem!\nProgram ce biti prekinut!\n\nPreporuka:\n\n1. Ponovo "
     "startujte program i izaberite NOVU godinu\n2. Obradite dokument pocetnog stanja\n3. Srecan rad u NOVOJ godini!"},
    {116,
     "Ne mozete izvrsiti zeljenu akciju,\njer predhodni DEO popisa niste obradili!\n\nPreporuka:\n\nObradite postojeci "
     "DEO popisa"},
    {117, "Korisnik ne postoji u sistemu!\n\nPreporuka:\n\nUlogujte se kao drugi korisnik"},
    {118, "Uneli ste pogresnu LOZINKU!\n\nPreporuka:\n\nPonovite unos"},
    {119,
     "Nisu ispunjeni uslovi za otvaranje POPISA!\nImate neobradjena dokumenta!\n\nPreporuka:\n\n1. Obradite dokumenta "
     "i posaljite u centralu"},
    {120,
     "Nisu ispunjeni uslovi za obradu DOKUMENTA!\nImate neobradjena dokumenta sa manjim datumom!\n\nPreporuka:\n\n1. "
     "Obradite dokumenta i posaljite na kase"},
    {121,
     "Nisu ispunjeni uslovi za obradu DOKUMENTA!\nImate dokumenta u danima koji nisu zatvoreni!\n\nPreporuka:\n\n1. "
     "Obradite dokumenta i zatvorite dane"},
    {122,
     "Nisu ispunjeni uslovi za obradu DOKUMENTA!\nDokument ima manji datum od vec obradjenih "
     "dokumenata!\n\nPreporuka:\n\n1. Potrebna intervencija programera\n2. Pozovite Dravikon-u"},
    {123, "Nisu ispunjeni uslovi za obradu DOKUMENTA zamene ( ZL )!\nOn mora imati vrednost 0 ( nula )"},
    {124,
     "Nisu ispunjeni uslovi za ZATVARANJE dana!\nPostoje dokumenta koja su jos uvek u radu!\n\nPreporuka:\n\n1. "
     "Pripremite dokumenta i posaljite na kase"},
    {125,
     "Nisu ispunjeni uslovi za ZATVARANJE dana!\nDan ima manji datum od vec obradjenih dokumenata!\n\nPreporuka:\n\n1. "
     "Potrebna intervencija programera\n2. Pozovite Dravikon-u"},
    {126, "Stigao je promet sa FP-550!\nObrada moze da potraje!\n\nPreporuka:\n\n1. Pritisnite OK i sacekajte"},
    {127, "Niste izabrali nijedan od ponudjenih izbora!\n\nPreporuka:\n\nIzaberite"},
    {128, "Akcija formira novi dokument <#1>\n\nPreporuka:\n\nObradite formirani dokument"},
    {129,
     "Status BAZE podataka je narusen!\n\nPreporuka:\n\n1. Uradite Administracija/Supervizor/Arhiviraj bazu ( "
     "optimizuj )\n2. Pozovite Dravikon-u"},
    {130, "Nije dozvoljena promena kalkulacije!\nFormirana je prijemnica!"},
    {131, "Zelite popis CELE prodavnice?"},
    {132, "Zelite kontrolni popis DELA prodavnice?"},
    {133, "Da li zelite da na bazi danasnjeg prometa\nformirate VP ulaze?"},
    {134,
     "Dokumenta za VP su pripremljena.\n\n1. Izadjite iz programa.\n\n2. Ponovo udjite u program.\n\n3. Obradite "
     "prijemnicu.\n\n4. Obradite povratnicu."},
};

// Every slot, empty unless the table fills it; built once.
const std::array<std::string_view, MDMsgCatalogue::kMessageCount>& Slots() {
  // A static inside the function rather than at file level: the language builds it on the first
  // call, and if several threads arrive at once, one builds while the others wait. A static
  // constructor in another source file may therefore already ask for a message, with no worry
  // about which file is initialised first. The lambda exists so that the array can be filled by a
  // loop and still be const afterwards.
  static const auto slots = [] {
    // The empty braces make each slot an empty view before the loop runs. Numbers without a row
    // keep that value, which is how a gap such as 48, or a number past the last row such as 135,
    // comes to read as empty text.
    std::array<std::string_view, MDMsgCatalogue::kMessageCount> filled{};
    // Goes by the number in the row, so row 103 lands in filled[103] wherever it stands in the
    // table. Each number must appear only once: nothing here compares rows, and of two rows with
    // the same number the later one would replace the earlier without a message. The index is not
    // tested here because the static_assert below has already limited it; the cast only turns the
    // int into the array's unsigned index type.
    for (const Entry& entry : kEntries) filled[static_cast<std::size_t>(entry.number)] = entry.text;
    return filled;
  }();
  // A reference to the static array, which stays valid after the call, so a lookup does not copy
  // the thousand views.
  return slots;
}

// Stops the build when a row's number has no slot. With 1000 slots, 134 passes, while 1000 fails
// because 1000 < 1000 is false; a negative number would turn into a huge index in the cast above.
// The loop in Slots() relies on this and would otherwise write outside the array. The check
// follows kMessageCount, so lowering that constant below a number in use fails here too. It needs
// kEntries to stay constexpr and a language level at which std::all_of can run at compile time
// (C++20 or later).
static_assert(std::all_of(std::begin(kEntries), std::end(kEntries),
                          [](const Entry& e) { return e.number >= 0 && e.number < MDMsgCatalogue::kMessageCount; }));

}  // namespace

// The view returned points into a string literal, so the caller may keep it as long as it likes
// and has nothing to free. Text(103) gives the text with its "<#1>" still in place, since nothing
// is substituted here. An unfilled slot and a number out of range give the same empty view, so a
// caller cannot tell them apart. That view's data() is null: test empty() before handing data() to
// a function that expects a C string.
std::string_view MDMsgCatalogue::Text(int n) {
  // Has to come before the lookup: the array's operator[] is not required to check its index, and
  // -1 cast to an unsigned type would be enormous. The valid numbers are 0 to 999, so Text(1000)
  // already returns here, without building the array.
  if (n < 0 || n >= kMessageCount) return {};
  return Slots()[static_cast<std::size_t>(n)];
}

}  // namespace kalvento
