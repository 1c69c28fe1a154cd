#include "Tape.h"

namespace kalvento::sim {
namespace {

// Columns of a UTF-8 text (one per code point).
std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string Row(const std::string& left, const std::string& right) {
  const std::size_t used = Columns(left) + Columns(right);
  return left + std::string(used < kTapeWidth ? kTapeWidth - used : 1, ' ') + right;
}

std::string Centered(const std::string& text) {
  const std::size_t width = Columns(text);
  return width >= kTapeWidth ? text : std::string((kTapeWidth - width) / 2, ' ') + text;
}

const std::string kRule(kTapeWidth, '-');

}  // namespace

std::vector<std::string> TapeLines(const Json& e) {
  const std::string type = e.StringOr("type", "");
  std::vector<std::string> out;
  if (type == "fiscal_receipt") {
    out.push_back(Centered("FISKALNI ISECAK"));
    out.push_back(Row("Racun " + std::to_string(e.IntOr("receipt_no", 0)),
                      "BF " + std::to_string(e.IntOr("fiscal_no", 0))));
    if (!e.StringOr("cashier", "").empty()) out.push_back("Kasir: " + e.At("cashier").AsString());
    out.push_back(kRule);
    for (const Json& line : e.At("lines").AsArray()) {
      out.push_back(Row(line.At("name").AsString(), line.At("amount").AsString()));
      if (line.At("qty").AsString() != "1.000")
        out.push_back("  " + line.At("qty").AsString() + " x " + line.At("price").AsString());
      if (line.At("cancelled").AsBool()) out.push_back(Row("  STORNO", "-" + line.At("amount").AsString()));
    }
    out.push_back(kRule);
    out.push_back(Row("UKUPNO", e.At("total").AsString()));
    for (const Json& p : e.At("payments").AsArray()) out.push_back(Row(p.At("kind").AsString(), p.At("amount").AsString()));
    out.push_back(Row("KUSUR", e.At("change").AsString()));
  } else if (type == "nonfiscal_receipt") {
    out.push_back(Centered("NEFISKALNI ISECAK"));
    for (const Json& line : e.At("lines").AsArray()) out.push_back(line.AsString());
  } else if (type == "report") {
    const std::string kind = e.At("kind").AsString();
    if (kind == "Z" || kind == "X") {
      out.push_back(Centered(kind == "Z" ? "DNEVNI IZVESTAJ Z" : "PRESEK STANJA X"));
      out.push_back(Row("Broj", std::to_string(e.IntOr("number", 0))));
      out.push_back(Row("Racuna", std::to_string(e.IntOr("receipts", 0))));
      const JsonArray& groups = e.At("groups").AsArray();
      for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].AsString() != "0.00") out.push_back(Row("Grupa " + std::to_string(g), groups[g].AsString()));
      out.push_back(Row("UKUPNO", e.At("total").AsString()));
    } else if (kind == "articles_sold") {
      out.push_back(Centered("PRODATI ARTIKLI"));
      for (const Json& a : e.At("articles").AsArray())
        out.push_back(Row(std::to_string(a.At("plu").AsInt()) + " " + a.At("name").AsString(), a.At("qty").AsString()));
    } else {
      out.push_back(Centered(kind == "tax" ? "IZVESTAJ POREZI" : "PERIODICNI IZVESTAJ"));
      out.push_back(Row(e.StringOr("from", ""), e.StringOr("to", "")));
    }
  } else if (type == "cash") {
    out.push_back(Row(e.At("amount").AsString().front() == '-' ? "ISPLATA" : "UPLATA", e.At("amount").AsString()));
  }
  if (!out.empty()) out.emplace_back();
  return out;
}

}  // namespace kalvento::sim
