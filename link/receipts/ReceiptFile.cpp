#include "ReceiptFile.h"

#include <cstdio>
#include <optional>

#include "AsciiText.h"
#include "CodePage.h"
#include "P00_util.h"
#include "Utf8Text.h"

namespace kalvento {
namespace {

// Serves both the header row and the record rows, so both Exec calls in LoadReceiptLines have to
// pass their values in this column order.
constexpr const char* kInsertLine =
    "insert into curr_abc( seq, art_id, tax_id, plu_naziv, cena, kolicina)  "
    "values(?, ?, ?, ?, ?, ?)";

// The keyword lines, in the only order in which they are recognised.
enum class Keyword { Pay1, Pay2, Pay3, UserId, UserName, Header, Card };
// The texts must be upper case, because they are compared with what KeywordOf returns.
constexpr std::array<std::pair<Keyword, std::string_view>, 7> kKeywords = {{
    {Keyword::Pay1, "PAY_1"},
    {Keyword::Pay2, "PAY_2"},
    {Keyword::Pay3, "PAY_3"},
    {Keyword::UserId, "USR_ID"},
    {Keyword::UserName, "USR_NAME"},
    {Keyword::Header, "CMD159"},
    {Keyword::Card, "CARD_ID"},
}};

// Decimals curr_abc keeps (NUMERIC(15,2) prices, NUMERIC(15,3) quantities).
constexpr int kPriceDecimals = 2;
constexpr int kQuantityDecimals = 3;

// A column the packet lacks and a null value both read as empty text; refusing them is left to the
// line rules.
std::string PacketText(const DataPacket& packet, std::size_t row, std::optional<std::size_t> field) {
  if (!field) return {};
  const FieldValue& value = packet.Value(row, *field);
  return value ? *value : std::string();
}

Currency PacketMoney(const DataPacket& packet, std::size_t row, std::optional<std::size_t> field) {
  if (!field) return {};
  return packet.CurrencyValue(row, *field).value_or(Currency());
}

std::optional<int> ColumnOf(const SqlRow& row, std::string_view name) {
  for (int i = 0; i < row.ColumnCount(); ++i) {
    if (AsciiUpper(row.ColumnName(i)) == AsciiUpper(name)) return i;
  }
  return std::nullopt;
}

std::string RowText(const SqlRow& row, std::string_view name) {
  const auto column = ColumnOf(row, name);
  return column ? row.Text(*column) : std::string();
}

Currency RowMoney(const SqlRow& row, std::string_view name) {
  const auto column = ColumnOf(row, name);
  return column ? row.Money(*column) : Currency();
}

std::string RowPrefix(long long seq) { return "Red " + std::to_string(seq) + " : "; }

}  // namespace

std::string KeywordOf(std::string_view artId) { return AsciiUpper(TrimBlanksAndControls(artId)); }

bool IsEndLine(std::string_view artId) { return KeywordOf(artId) == "KRAJBONA"; }

std::string ReceiptFilePath(const std::string& inboundFolder, const std::string& file, const std::string& source) {
  return source.empty() ? inboundFolder + "/" + file : source;
}

ReceiptPacketLines ReadReceiptPacket(const Msg& messages, const std::string& path, const std::string& file) {
  const DataPacket packet = DataPacket::LoadFile(path, kIncomingPacketLimits);
  const auto artId = packet.FieldIndex("ART_ID");
  const auto taxId = packet.FieldIndex("TAX_ID");
  const auto name = packet.FieldIndex("PLU_NAZIV");
  const auto price = packet.FieldIndex("CENA");
  const auto quantity = packet.FieldIndex("KOLICINA");

  ReceiptPacketLines read{file, {}};
  read.lines.reserve(packet.RowCount());
  for (std::size_t row = 0; row < packet.RowCount(); ++row) {
    const long long seq = static_cast<long long>(row) + 1;
    const Currency cena = PacketMoney(packet, row, price);
    const Currency kolicina = PacketMoney(packet, row, quantity);
    // The table would round these; the printer would then sell something
    // other than what the file asks for.
    if (kolicina != kolicina.Truncated(kQuantityDecimals)) {
      throw LinkError(RowPrefix(seq) + messages.GetMsg(receipt_msg::kQuantity));
    }
    if (cena != cena.Truncated(kPriceDecimals)) {
      throw LinkError(RowPrefix(seq) + messages.GetMsg(receipt_msg::kPrice));
    }
    read.lines.push_back({PacketText(packet, row, artId), PacketText(packet, row, taxId), PacketText(packet, row, name),
                          cena, kolicina});
  }
  return read;
}

void InsertPacketLines(TFormConnection& connection, const ReceiptPacketLines& packet) {
  SqlQuery query(connection);
  query.Exec(kInsertLine, {0, "FileName", "0", packet.file, Currency(), Currency()});
  long long seq = 0;
  for (const ReceiptPacketLines::Line& line : packet.lines) {
    query.Exec(kInsertLine, {++seq, line.art_id, line.tax_id, line.plu_naziv, line.cena, line.kolicina});
  }
}

void InsertReceiptLines(TFormConnection& connection, const Msg& messages, const std::string& path,
                        const std::string& file) {
  InsertPacketLines(connection, ReadReceiptPacket(messages, path, file));
}

void LoadReceiptLines(TFormConnection& connection, const Msg& messages, const std::string& inboundFolder,
                      const std::string& file, const std::string& source) {
  if (file.empty()) return;
  const std::string path = ReceiptFilePath(inboundFolder, file, source);
  try {
    // One commit for the whole file: a file half in curr_abc would be
    // printed as a shorter receipt.
    Transaction transaction(connection);
    InsertReceiptLines(connection, messages, path, file);
    transaction.Commit();
  } catch (...) {
    DeleteFileNamed(path);
    throw;
  }
  DeleteFileNamed(path);
}

std::vector<SqlRow> ReadReceiptLines(TFormConnection& connection) {
  return SqlQuery(connection).SelectAll("select * from curr_abc order by seq");
}

void CheckReceiptStructure(const std::vector<SqlRow>& lines, const Msg& messages) {
  // The first end line counts, read by IsEndLine as every other reader of
  // the lines reads it (the database's comparison would also ignore trailing
  // blanks, but not leading ones).
  std::optional<std::int64_t> endLine;
  for (const SqlRow& row : lines) {
    const std::int64_t seq = row.Int("seq");
    if (seq > 0 && IsEndLine(RowText(row, "art_id"))) {
      endLine = seq;
      break;
    }
  }
  if (!endLine) throw LinkError(messages.GetMsg(receipt_msg::kStructure));
  const std::int64_t saleLines = *endLine - 1;
  if (saleLines <= 0 || saleLines > kMaxSaleLines) throw LinkError(messages.GetMsg(receipt_msg::kStructure));
}

void CheckReceiptStructure(TFormConnection& connection, const Msg& messages) {
  CheckReceiptStructure(ReadReceiptLines(connection), messages);
}

ReceiptTrailer ReadReceiptTrailer(const std::vector<SqlRow>& lines) {
  std::vector<SqlRow> rows;
  bool pastEnd = false;
  for (const SqlRow& row : lines) {
    if (pastEnd) {
      rows.push_back(row);
    } else if (IsEndLine(RowText(row, "art_id"))) {
      pastEnd = true;
    }
  }

  ReceiptTrailer trailer;
  std::size_t at = 0;
  for (const auto& [keyword, text] : kKeywords) {
    if (at >= rows.size() || KeywordOf(RowText(rows[at], "art_id")) != text) continue;
    const SqlRow& row = rows[at++];
    const std::string name = RowText(row, "plu_naziv");
    switch (keyword) {
      case Keyword::Pay1:
        trailer.Payments[0] = RowMoney(row, "cena");
        break;
      case Keyword::Pay2:
        trailer.Payments[1] = RowMoney(row, "cena");
        break;
      case Keyword::Pay3:
        trailer.Payments[2] = RowMoney(row, "cena");
        break;
      case Keyword::UserId:
        trailer.UserId = std::string(Utf8Slice(name, 0, kUserIdLength));
        break;
      case Keyword::UserName:
        trailer.UserName = name;
        break;
      case Keyword::Header:
        trailer.HeaderText = name;
        break;
      case Keyword::Card:
        trailer.CardId = std::string(Utf8Slice(name, 0, kCardIdLength));
        break;
    }
  }
  return trailer;
}

ReceiptTrailer ReadReceiptTrailer(TFormConnection& connection) {
  return ReadReceiptTrailer(ReadReceiptLines(connection));
}

std::vector<SqlRow> SaleLinesOf(const std::vector<SqlRow>& lines) {
  std::vector<SqlRow> sales;
  bool header = true;
  for (const SqlRow& row : lines) {
    if (header) {
      header = false;
      continue;
    }
    if (IsEndLine(RowText(row, "art_id"))) break;
    sales.push_back(row);
  }
  return sales;
}

std::vector<SqlRow> ReadSaleLines(TFormConnection& connection) { return SaleLinesOf(ReadReceiptLines(connection)); }

// One reader can serve both tables because a missing column gives an empty text or 0 instead of an
// error. A mistyped column name would therefore go unnoticed.
LineValues LineValues::FromRow(const SqlRow& row) {
  LineValues values;
  values.art_id = RowText(row, "art_id");
  values.tax_id = RowText(row, "tax_id");
  values.plu_naziv = RowText(row, "plu_naziv");
  values.cena = RowMoney(row, "cena");
  values.kolicina = RowMoney(row, "kolicina");
  values.dtm_tran = RowText(row, "dtm_tran");
  values.fp_command = RowText(row, "fp_command");
  return values;
}

LineValues LineValues::FromPacket(const DataPacket& packet, std::size_t row) {
  LineValues values;
  values.art_id = PacketText(packet, row, packet.FieldIndex("ART_ID"));
  values.tax_id = PacketText(packet, row, packet.FieldIndex("TAX_ID"));
  values.plu_naziv = PacketText(packet, row, packet.FieldIndex("PLU_NAZIV"));
  values.cena = PacketMoney(packet, row, packet.FieldIndex("CENA"));
  values.kolicina = PacketMoney(packet, row, packet.FieldIndex("KOLICINA"));
  return values;
}

std::string CleanArticleName(std::string_view name) {
  // Quotes go first, so that blanks they enclosed are trimmed too; the cut comes last, so that
  // removed characters do not count towards the 32.
  const std::string collapsed = CollapseSpaces(TrimBlanksAndControls(StripQuotes(name)));
  return std::string(Utf8Slice(collapsed, 0, kArticleNameLength));
}

namespace {

// "U+0425" for the UTF-8 bytes of one character; "U+FFFD" for bytes that
// are not one.
std::string CodePointName(std::string_view character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]) & 0x3Fu; };
  const auto lead = static_cast<unsigned char>(character[0]);
  unsigned value = 0xFFFD;
  if (character.size() == 2 && lead >= 0xC0) value = ((lead & 0x1Fu) << 6) | byte(1);
  if (character.size() == 3 && lead >= 0xE0) value = ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
  if (character.size() == 4 && lead >= 0xF0) {
    value = ((lead & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
  }
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

}  // namespace

void CheckArticleName(std::string_view artId, std::string_view name, const std::string& codePage) {
  const std::string article = "Polje PLU_NAZIV artikla " + std::string(artId) + ": ";
  std::size_t at = 0;
  while (at < name.size()) {
    const auto lead = static_cast<unsigned char>(name[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string_view character = name.substr(at, length);
    at += length;
    const bool c1Control = lead == 0xC2 && character.size() == 2 && static_cast<unsigned char>(character[1]) < 0xA0;
    if (lead < 0x20 || lead == 0x7F || c1Control) {
      throw LinkError(article + "naziv sadrzi kontrolni znak (npr. prelom reda ili tabulator)");
    }
    if (lead >= 0x80 && Utf8ToCodePage(character, codePage) == "?") {
      // Named by its number: the answer file itself is written in the code
      // page that cannot hold it.
      throw LinkError(article + "znak " + CodePointName(character) + " ne postoji u kodnoj strani stampaca (" +
                      codePage + ")");
    }
  }
}

bool QuantityFormFits(Currency kolicina) {
  // The sign is dropped before counting, but the decimal point counts: -123.5 has five characters
  // and fits, 12.345 has six and does not.
  const Currency magnitude = kolicina < Currency() ? -kolicina : kolicina;
  return magnitude.FormatShortest().size() <= 5;
}

}  // namespace kalvento
