// JsonText: the JSON of the simulator's control channel, journal lines and
// state file — nlohmann's JSON value with the simulator's rules for reading
// and writing it as text.
//
// `Json` is nlohmann::ordered_json: objects keep the order in which members
// were added, so journal lines read the way they were built. Use it with the
// library's own calls (`j["cmd"] = 53`, `j.at("total")`, `j.value("ok", false)`).
//
// No floating point ever enters: every figure the simulator writes is a whole
// number or a decimal text such as "12.50", and ParseJson refuses a number
// with a fraction or an exponent. Read whole numbers with WholeNumber, which
// refuses true/false where the library would quietly give 1/0.
// Strings hold UTF-8. Plain functions; thread-safe.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kalvento::sim {

using Json = nlohmann::ordered_json;

// Raised for text that is not JSON, a number that is not a whole 64-bit
// number, or a value of the wrong kind; the message says which.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one JSON text; throws JsonError (fractions, exponents, numbers
// beyond 64 bits and nesting deeper than 64 levels are refused too).
Json ParseJson(std::string_view text);

// One line of compact JSON: no line breaks inside, non-ASCII kept as UTF-8,
// control characters and DEL as \u escapes (\b and \f spelled \u0008 and
// \u000c, as the simulator has always written them). Never throws.
std::string DumpJson(const Json& value);

// A whole number; throws JsonError for any other kind of value.
std::int64_t WholeNumber(const Json& value);

// The library's own error for a missing member or a wrong kind, in words
// without its internal code: "key 'plus' not found".
std::string JsonFaultText(const nlohmann::json::exception& fault);

}  // namespace kalvento::sim
