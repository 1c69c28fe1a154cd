/*
 * Turns JSON text into a Json tree and back. Parsing is recursive descent over one text with one
 * cursor, pos_: ParseValue looks at the next character and hands over to the reader for that kind,
 * which leaves pos_ just past what it read. A failure throws out of the whole descent, so no
 * half-built value is returned. Dumping walks the tree and appends to a single string.
 */
#include "Json.h"

#include <charconv>
#include <limits>

namespace kalvento::sim {
namespace {

// Deep nesting only comes from a broken or hostile control client; the state
// dump nests four levels.
constexpr int kMaxDepth = 64;

// Keeps a view, not a copy, so the text must outlive the parser. pos_ never passes text_.size();
// Consume relies on that, because substr throws beyond the end.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json ParseDocument() {
    Json value = ParseValue(0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("unexpected text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw JsonError("JSON: " + what + " at offset " + std::to_string(pos_));
  }

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // Moves on only for a full match. substr shortens its result at the end of the text, so "tr"
  // compares unequal to "true" and pos_ stays where it was.
  bool Consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json ParseValue(int depth) {
    // The root is depth 0 and each container passes depth + 1, so 65 nested empty arrays parse and
    // a 66th fails. This bounds the recursion and with it the stack.
    if (depth > kMaxDepth) Fail("nesting too deep");
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("value missing");
    const char c = text_[pos_];
    if (c == '{') return ParseObject(depth);
    if (c == '[') return ParseArray(depth);
    if (c == '"') return Json(ParseString());
    if (Consume("true")) return Json(true);
    if (Consume("false")) return Json(false);
    if (Consume("null")) return Json();
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber();
    Fail("unexpected character");
  }

  Json ParseObject(int depth) {
    ++pos_;
    Json object{JsonObject{}};
    SkipBlanks();
    if (Consume("}")) return object;
    for (;;) {
      SkipBlanks();
      // A comma must be followed by another key, so {"a":1,} fails here.
      if (pos_ >= text_.size() || text_[pos_] != '"') Fail("key expected");
      std::string key = ParseString();
      SkipBlanks();
      if (!Consume(":")) Fail("':' expected");
      // Add appends without looking for the key, so a repeated key is kept twice and Find later
      // returns the first.
      object.Add(std::move(key), ParseValue(depth + 1));
      SkipBlanks();
      if (Consume(",")) continue;
      if (Consume("}")) return object;
      Fail("',' or '}' expected");
    }
  }

  Json ParseArray(int depth) {
    ++pos_;
    Json array{JsonArray{}};
    SkipBlanks();
    if (Consume("]")) return array;
    for (;;) {
      array.Push(ParseValue(depth + 1));
      SkipBlanks();
      if (Consume(",")) continue;
      if (Consume("]")) return array;
      Fail("',' or ']' expected");
    }
  }

  Json ParseNumber() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // Checked before the conversion so that 1.5 and 1e3 get this message instead of being read as
    // 1 with text left over.
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
      Fail("only whole numbers are accepted");
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // A lone "-" is invalid to from_chars and 9223372036854775808 is out of range; both end here
    // instead of giving a wrapped value.
    if (ec != std::errc() || end != text_.data() + pos_) Fail("bad number");
    return Json(value);
  }

  unsigned ParseHex4() {
    if (pos_ + 4 > text_.size()) Fail("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else Fail("bad \\u escape");
    }
    return value;
  }

  // The range of cp sets the number of bytes; the first byte carries the length mark and the top
  // bits, each later one six bits. U+20AC takes the third branch: E2, 82, AC. cp must not be a
  // surrogate, which ParseString sees to.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Expects pos_ on the opening quote and leaves it past the closing one.
  std::string ParseString() {
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and
      // count as a control character.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = ParseHex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!Consume("\\u")) Fail("lone surrogate");
            const unsigned low = ParseHex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("bad surrogate pair");
            // Each half holds ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail("lone surrogate");
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

void DumpString(const std::string& s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The last branch takes the one kind left over, an object, so a new kind needs its own branch
// before it.
void DumpValue(const Json& v, std::string& out) {
  if (v.IsNull()) {
    out += "null";
  } else if (v.IsBool()) {
    out += v.AsBool() ? "true" : "false";
  } else if (v.IsInt()) {
    out += std::to_string(v.AsInt());
  } else if (v.IsString()) {
    DumpString(v.AsString(), out);
  } else if (v.IsArray()) {
    out += '[';
    bool first = true;
    for (const Json& item : v.AsArray()) {
      if (!first) out += ',';
      first = false;
      DumpValue(item, out);
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v.AsObject()) {
      if (!first) out += ',';
      first = false;
      DumpString(key, out);
      out += ':';
      DumpValue(item, out);
    }
    out += '}';
  }
}

}  // namespace

Json Json::Parse(std::string_view text) { return Parser(text).ParseDocument(); }

std::string Json::Dump() const {
  std::string out;
  DumpValue(*this, out);
  return out;
}

// Tests the kind first so that a mismatch is a JsonError and not the variant's own exception.
// Nothing is converted: a 1 is not true.
bool Json::AsBool() const {
  if (!IsBool()) throw JsonError("JSON: true or false expected");
  return std::get<bool>(value_);
}
std::int64_t Json::AsInt() const {
  if (!IsInt()) throw JsonError("JSON: whole number expected");
  return std::get<std::int64_t>(value_);
}
const std::string& Json::AsString() const {
  if (!IsString()) throw JsonError("JSON: text expected");
  return std::get<std::string>(value_);
}
const JsonArray& Json::AsArray() const {
  if (!IsArray()) throw JsonError("JSON: array expected");
  return std::get<JsonArray>(value_);
}
const JsonObject& Json::AsObject() const {
  if (!IsObject()) throw JsonError("JSON: object expected");
  return std::get<JsonObject>(value_);
}
JsonArray& Json::AsArray() {
  if (!IsArray()) throw JsonError("JSON: array expected");
  return std::get<JsonArray>(value_);
}
JsonObject& Json::AsObject() {
  if (!IsObject()) throw JsonError("JSON: object expected");
  return std::get<JsonObject>(value_);
}

// A linear search that stops at the first match. The pointer leads into this object's vector, so a
// later Add can invalidate it.
const Json* Json::Find(std::string_view key) const {
  if (!IsObject()) return nullptr;
  for (const auto& [k, v] : std::get<JsonObject>(value_))
    if (k == key) return &v;
  return nullptr;
}

const Json& Json::At(std::string_view key) const {
  const Json* found = Find(key);
  if (found == nullptr) throw JsonError("JSON: member \"" + std::string(key) + "\" missing");
  return *found;
}

// The fallback covers only an absent member: one present with another kind, null included, makes
// AsInt throw. StringOr and BoolOr follow the same rule.
std::int64_t Json::IntOr(std::string_view key, std::int64_t fallback) const {
  const Json* found = Find(key);
  return found == nullptr ? fallback : found->AsInt();
}
std::string Json::StringOr(std::string_view key, std::string fallback) const {
  const Json* found = Find(key);
  return found == nullptr ? fallback : found->AsString();
}
bool Json::BoolOr(std::string_view key, bool fallback) const {
  const Json* found = Find(key);
  return found == nullptr ? fallback : found->AsBool();
}

// Any kind but null or object throws in AsObject and stays unchanged. An existing key is not
// replaced.
Json& Json::Add(std::string key, Json value) {
  if (IsNull()) value_ = JsonObject{};
  AsObject().emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  if (IsNull()) value_ = JsonArray{};
  AsArray().push_back(std::move(value));
  return *this;
}

}  // namespace kalvento::sim
