/*
 * Turns one journal entry into paper lines. TapeLines picks a layout by the entry's "type" and
 * builds the lines with the small helpers above it, which measure text in code points so that
 * letters outside ASCII still line up. A type it does not recognise gives an empty list. Members
 * read with at() must be present, or the JSON library throws; those read with value() fall back to
 * a default.
 */
#include "Tape.h"

namespace kalvento::sim {
namespace {

// Columns of a UTF-8 text (one per code point).
std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the bit form 10xxxxxx, so counting the other bytes counts code
  // points: "Š" is two bytes but one column.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string Row(const std::string& left, const std::string& right) {
  // "UKUPNO" and "120.00" use 12 columns, so 18 spaces go between them. The comparison comes
  // before the unsigned subtraction, which would otherwise wrap round to a huge count.
  const std::size_t used = Columns(left) + Columns(right);
  return left + std::string(used < kTapeWidth ? kTapeWidth - used : 1, ' ') + right;
}

std::string Centered(const std::string& text) {
  // Only the left side is padded, and an odd remainder rounds down: the 15 columns of "FISKALNI
  // ISECAK" get 7 spaces.
  const std::size_t width = Columns(text);
  return width >= kTapeWidth ? text : std::string((kTapeWidth - width) / 2, ' ') + text;
}

const std::string kRule(kTapeWidth, '-');

// A text member of a journal entry the simulator itself wrote.
std::string Text(const Json& entry, const char* key) { return entry.at(key).get<std::string>(); }

}  // namespace

std::vector<std::string> TapeLines(const Json& e) {
  const std::string type = e.value("type", std::string());
  std::vector<std::string> out;
  if (type == "fiscal_receipt") {
    out.push_back(Centered("FISKALNI ISECAK"));
    out.push_back(Row("Racun " + std::to_string(e.value("receipt_no", std::int64_t{0})),
                      "BF " + std::to_string(e.value("fiscal_no", std::int64_t{0}))));
    if (!e.value("cashier", std::string()).empty()) out.push_back("Kasir: " + Text(e, "cashier"));
    out.push_back(kRule);
    for (const Json& line : e.at("lines")) {
      out.push_back(Row(Text(line, "name"), Text(line, "amount")));
      // The quantity is compared as text, so a line sold once prints without its "qty x price"
      // row.
      if (Text(line, "qty") != "1.000") out.push_back("  " + Text(line, "qty") + " x " + Text(line, "price"));
      // A cancelled line stays on the paper and is followed by its amount with a minus sign.
      if (line.at("cancelled").get<bool>()) {
        std::string amount = "-";
        amount += Text(line, "amount");
        out.push_back(Row("  STORNO", amount));
      }
    }
    out.push_back(kRule);
    out.push_back(Row("UKUPNO", Text(e, "total")));
    for (const Json& p : e.at("payments")) out.push_back(Row(Text(p, "kind"), Text(p, "amount")));
    out.push_back(Row("KUSUR", Text(e, "change")));
  } else if (type == "nonfiscal_receipt") {
    out.push_back(Centered("NEFISKALNI ISECAK"));
    for (const Json& line : e.at("lines")) out.push_back(line.get<std::string>());
  } else if (type == "report") {
    const std::string kind = Text(e, "kind");
    if (kind == "Z" || kind == "X") {
      out.push_back(Centered(kind == "Z" ? "DNEVNI IZVESTAJ Z" : "PRESEK STANJA X"));
      out.push_back(Row("Broj", std::to_string(e.value("number", std::int64_t{0}))));
      out.push_back(Row("Racuna", std::to_string(e.value("receipts", std::int64_t{0}))));
      const Json& groups = e.at("groups");
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string amount = groups[g].get<std::string>();
        // Groups with nothing in them are left out; the printed group number is the array index,
        // counted from 0.
        if (amount != "0.00") out.push_back(Row("Grupa " + std::to_string(g), amount));
      }
      out.push_back(Row("UKUPNO", Text(e, "total")));
    } else if (kind == "articles_sold") {
      out.push_back(Centered("PRODATI ARTIKLI"));
      for (const Json& a : e.at("articles"))
        out.push_back(Row(std::to_string(a.at("plu").get<std::int64_t>()) + " " + Text(a, "name"), Text(a, "qty")));
    } else {
      out.push_back(Centered(kind == "tax" ? "IZVESTAJ POREZI" : "PERIODICNI IZVESTAJ"));
      out.push_back(Row(e.value("from", std::string()), e.value("to", std::string())));
    }
  } else if (type == "cash") {
    out.push_back(Row(Text(e, "amount").front() == '-' ? "ISPLATA" : "UPLATA", Text(e, "amount")));
  }
  // A blank line parts this entry from the next on the tape. An entry that printed nothing must
  // stay empty, so it gets none.
  if (!out.empty()) out.emplace_back();
  return out;
}

}  // namespace kalvento::sim
