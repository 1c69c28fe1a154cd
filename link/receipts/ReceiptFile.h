// The receipt file: how a point-of-sale program's receipt reaches curr_abc,
// the structure it must have, the keyword lines after its end line, and the
// shapes of its values that the line rules judge.
//
// A receipt file (a kind A data packet) holds, in this order: 1 to 250 sale
// lines (ART_ID, TAX_ID, PLU_NAZIV, CENA, KOLICINA), the end line whose
// ART_ID is "KRAJBONA" and optional keyword lines PAY_1, PAY_2, PAY_3,
// USR_ID, USR_NAME, CMD159, CARD_ID in exactly that order (keywords in any
// letter case, blanks around them not counted).
// In curr_abc the file becomes a header row (seq 0, art_id "FileName",
// tax_id "0", plu_naziv the file name) followed by one row per record, seq 1,
// 2, ... in file order, values as read.
//
// Every function runs its statements on the given connection and throws
// LinkError with the operator's text. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Currency.h"
#include "DataPacket.h"
#include "P00_connection.h"
#include "P00_msg.h"

namespace kalvento {

// Catalogue numbers of the receipt rules' messages.
namespace receipt_msg {
inline constexpr int kStructure = 53;  // no end line, or not 1 to 250 sale lines
inline constexpr int kPrice = 54;      // CENA not in 0.01 .. 990000
inline constexpr int kQuantity = 55;   // KOLICINA 0, or longer than five characters
inline constexpr int kAmount = 56;     // CENA x KOLICINA above 9900000
inline constexpr int kTaxGroup = 60;   // tax group not enabled in the printer
inline constexpr int kMissing = 62;    // ART_ID, PLU_NAZIV or TAX_ID empty
}  // namespace receipt_msg

inline constexpr int kMaxSaleLines = 250;
inline constexpr std::size_t kArticleNameLength = 32;  // characters the printer keeps
inline constexpr std::size_t kUserIdLength = 4;
inline constexpr std::size_t kCardIdLength = 20;

// The keyword an ART_ID stands for: upper case, without blanks and control
// characters around it ("krajbona " → "KRAJBONA"). The structure check, the
// line walk and the keyword lines all read ART_ID through it.
std::string KeywordOf(std::string_view artId);
// True when `artId` is the end line's "KRAJBONA" (as KeywordOf reads it).
bool IsEndLine(std::string_view artId);

// Adds the packet `inboundFolder`/`file` (or, when given, the packet at the
// path `source`, loaded under the name `file`) to curr_abc behind its header
// row and deletes the file, whether or not the loading succeeds. Nothing
// when `file` is empty. The packet is read with the limits of files from
// other programs (InputLimits.h). The rows are inserted in one transaction:
// either the whole file is in curr_abc or none of it. Throws the packet
// reader's or the database's text; a quantity with more than three decimals
// or a price with more than two, which curr_abc could not hold as read,
// throw "Red " + seq + " : " and message 55 or 54, the verdict the line
// rules would give on the value.
void LoadReceiptLines(TFormConnection& connection, const Msg& messages, const std::string& inboundFolder,
                      const std::string& file, const std::string& source = {});

// The path of the packet LoadReceiptLines reads: `source` when given, else
// `inboundFolder`/`file`.
std::string ReceiptFilePath(const std::string& inboundFolder, const std::string& file, const std::string& source);

// What LoadReceiptLines does before its commit: the header row and the
// packet's rows inserted into curr_abc in the transaction the caller holds
// open (Transaction), which the caller commits or rolls back; the file at
// `path` stays, for the caller to delete once the rows are committed (or
// the loading has failed). Throws as LoadReceiptLines.
void InsertReceiptLines(TFormConnection& connection, const Msg& messages, const std::string& path,
                        const std::string& file);

// The same in two steps, so that the file's verdict comes before the
// database is touched: ReadReceiptPacket reads and checks the packet at
// `path` (throwing what LoadReceiptLines throws for the file, with no
// statement run), InsertPacketLines inserts what it read, as
// InsertReceiptLines does (throwing the database's text).
struct ReceiptPacketLines {
  std::string file;
  struct Line {
    std::string art_id;
    std::string tax_id;
    std::string plu_naziv;
    Currency cena;
    Currency kolicina;
  };
  std::vector<Line> lines;
};
ReceiptPacketLines ReadReceiptPacket(const Msg& messages, const std::string& path, const std::string& file);
void InsertPacketLines(TFormConnection& connection, const ReceiptPacketLines& packet);

// Every row of curr_abc, header row first, in seq order: what the readers
// below take apart, read once for a receipt that needs them all.
std::vector<SqlRow> ReadReceiptLines(TFormConnection& connection);

// The structure check: the first end line (in seq order) must follow 1 to
// 250 sale lines. Throws LinkError with message 53 otherwise.
void CheckReceiptStructure(TFormConnection& connection, const Msg& messages);
// The same on `lines` as ReadReceiptLines returned them.
void CheckReceiptStructure(const std::vector<SqlRow>& lines, const Msg& messages);

// The keyword lines after the first end line (none when there is no end line).
struct ReceiptTrailer {
  // PAY_1, PAY_2, PAY_3 (CENA); 0 when absent.
  std::array<Currency, 3> Payments{};
  std::string UserId;      // USR_ID: first 4 characters of PLU_NAZIV
  std::string UserName;    // USR_NAME
  std::string HeaderText;  // CMD159
  std::string CardId;      // CARD_ID: first 20 characters of PLU_NAZIV
};
ReceiptTrailer ReadReceiptTrailer(TFormConnection& connection);
ReceiptTrailer ReadReceiptTrailer(const std::vector<SqlRow>& lines);

// The sale lines of curr_abc: the rows after the header row, in seq order,
// up to (not including) the first end line, or to the end.
std::vector<SqlRow> ReadSaleLines(TFormConnection& connection);
std::vector<SqlRow> SaleLinesOf(const std::vector<SqlRow>& lines);

// One sale line or article record as read, before any rule is applied.
// Absent values read as empty text or 0.
struct LineValues {
  std::string art_id;
  std::string tax_id;
  std::string plu_naziv;
  Currency cena;
  Currency kolicina;
  std::string dtm_tran;    // only rows of curr_sales carry it
  std::string fp_command;  // only rows of curr_sales carry it

  // A row of curr_abc or curr_sales (columns found by name, any letter case).
  static LineValues FromRow(const SqlRow& row);
  // Record `row` of a kind A data packet (ART_ID, TAX_ID, PLU_NAZIV, CENA,
  // KOLICINA).
  static LineValues FromPacket(const DataPacket& packet, std::size_t row);
};

// The article name as programmed: apostrophes, back-quotes and double
// quotes removed, blanks trimmed at both ends and collapsed inside, then cut
// to 32 characters.
std::string CleanArticleName(std::string_view name);

// Throws LinkError naming the article (`artId`) when its cleaned name holds
// a control character (a line break would print as two lines and break
// every line-based export) or a character the printer's code page
// `codePage` cannot hold (it would be programmed and exported as "?").
void CheckArticleName(std::string_view artId, std::string_view name, const std::string& codePage);

// True when the absolute quantity, in its shortest decimal form ("2.5",
// "12345", "0.333"), has at most five characters.
bool QuantityFormFits(Currency kolicina);

}  // namespace kalvento
