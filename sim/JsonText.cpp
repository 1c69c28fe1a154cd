#include "JsonText.h"

#include <limits>

namespace kalvento::sim {
namespace {

// Deep nesting only comes from a broken or hostile control client; the state
// dump nests four levels.
constexpr int kMaxDepth = 64;

// The library writes \b and \f for these two and DEL as it is; the journal and
// the state file have always carried \u0008, \u000c and \u007f, and keeping
// that spelling keeps a file byte for byte what an earlier version wrote.
// Outside strings the library writes neither a backslash nor DEL, and inside
// them every backslash starts a pair.
std::string RespellEscapes(std::string text) {
  if (text.find_first_of("\\\x7F") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x7F') {
      out += "\\u007f";
    } else if (c == '\\' && i + 1 < text.size()) {
      const char escaped = text[++i];
      if (escaped == 'b') out += "\\u0008";
      else if (escaped == 'f') out += "\\u000c";
      else (out += '\\') += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Json ParseJson(std::string_view text) {
  // The member a refused number belongs to, so the error can name it.
  std::string member;
  const Json::parser_callback_t rules = [&member](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > kMaxDepth) throw JsonError("JSON: nesting too deep");
    if (event == Json::parse_event_t::key) member = parsed.get<std::string>();
    if (event != Json::parse_event_t::value) return true;
    if (parsed.is_number_float() ||
        (parsed.is_number_unsigned() &&
         parsed.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
      throw JsonError("JSON: " + (member.empty() ? std::string("a number") : "\"" + member + "\"") +
                      " must be a whole number within 64 bits (no fraction, no exponent)");
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), rules);
  } catch (const nlohmann::json::exception& fault) {
    throw JsonError("JSON: " + JsonFaultText(fault));
  }
}

std::string DumpJson(const Json& value) {
  // Every text the simulator holds is UTF-8 by construction; should one not
  // be, a replacement character is better than a journal line lost.
  return RespellEscapes(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::int64_t WholeNumber(const Json& value) {
  if (!value.is_number_integer()) throw JsonError("JSON: whole number expected");
  return value.get<std::int64_t>();
}

std::string JsonFaultText(const nlohmann::json::exception& fault) {
  const std::string what = fault.what();
  const std::size_t end = what.starts_with("[json.exception.") ? what.find("] ") : std::string::npos;
  return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace kalvento::sim
