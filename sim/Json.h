// Json: the small JSON value the simulator uses for its control channel, its
// journal lines and its state file.
//
// Numbers are whole numbers only (64-bit): every figure the simulator writes is
// an integer or a decimal text such as "12.50", so no floating point ever
// enters. Objects keep the order in which keys were added, so journal lines
// read the way they were built. Strings hold UTF-8.
// A plain value type; no shared state, safe to use from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kalvento::sim {

class Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<std::pair<std::string, Json>>;

// Raised by Json::Parse for text that is not JSON (or uses a fraction or an
// exponent); the message says where.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Json {
 public:
  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool value) : value_(value) {}
  Json(int value) : value_(static_cast<std::int64_t>(value)) {}
  Json(std::int64_t value) : value_(value) {}
  Json(const char* value) : value_(std::string(value)) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(std::string_view value) : value_(std::string(value)) {}
  Json(JsonArray value) : value_(std::move(value)) {}
  Json(JsonObject value) : value_(std::move(value)) {}

  // Parses one JSON text; throws JsonError.
  static Json Parse(std::string_view text);
  // One line of compact JSON (no line breaks inside, non-ASCII kept as UTF-8).
  std::string Dump() const;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
  bool IsBool() const { return std::holds_alternative<bool>(value_); }
  bool IsInt() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  bool IsArray() const { return std::holds_alternative<JsonArray>(value_); }
  bool IsObject() const { return std::holds_alternative<JsonObject>(value_); }

  // Typed access; throws JsonError when the value has another type.
  bool AsBool() const;
  std::int64_t AsInt() const;
  const std::string& AsString() const;
  const JsonArray& AsArray() const;
  const JsonObject& AsObject() const;
  JsonArray& AsArray();
  JsonObject& AsObject();

  // Object member by key; nullptr when absent or not an object.
  const Json* Find(std::string_view key) const;
  // Object member by key; throws JsonError naming the key when absent.
  const Json& At(std::string_view key) const;
  // Convenience readers with a default for an absent member.
  std::int64_t IntOr(std::string_view key, std::int64_t fallback) const;
  std::string StringOr(std::string_view key, std::string fallback) const;
  bool BoolOr(std::string_view key, bool fallback) const;

  // Appends a member to an object (turns null into an empty object first).
  Json& Add(std::string key, Json value);
  // Appends an element to an array (turns null into an empty array first).
  Json& Push(Json value);

  bool operator==(const Json& other) const = default;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::string, JsonArray, JsonObject> value_;
};

}  // namespace kalvento::sim
