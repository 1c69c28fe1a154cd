// The simulator's JSON rules on top of the library: no floating point in,
// whole 64-bit numbers only, and the exact spelling the journal and the state
// file have always had.
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"

namespace kalvento::sim {
namespace {

TEST(JsonTextTest, RefusesWhatIsNotJsonOrNotAWholeNumber) {
  struct Case {
    std::string text;
    const char* messagePart;
  };
  // 2.0 and 1e3 are refused although their values are whole, since the spelling decides. The first
  // two 64-bit cases are one past either end of the range. The 66 nested arrays are too deep,
  // while the next test accepts 64 inside an object.
  const Case cases[] = {
      {R"({"cash":1.5})", R"("cash" must be a whole number)"},
      {R"({"cash":2.0})", R"("cash" must be a whole number)"},
      {R"({"qty":-0.5})", R"("qty" must be a whole number)"},
      {R"({"n":1e3})", R"("n" must be a whole number)"},
      {R"({"n":1E-2})", R"("n" must be a whole number)"},
      {R"({"tax_rates":[0,18.5]})", R"("tax_rates" must be a whole number)"},
      {"2.5", "a number must be a whole number"},
      {R"({"n":9223372036854775808})", "within 64 bits"},
      {R"({"n":-9223372036854775809})", "within 64 bits"},
      {R"({"n":99999999999999999999})", "within 64 bits"},
      {std::string(66, '[') + std::string(66, ']'), "nesting too deep"},
      {R"({"a":)", "JSON: parse error"},
      {R"({"a":1} x)", "JSON: parse error"},
      {R"({'a':1})", "JSON: parse error"},
      {"\"\xFF\"", "JSON: parse error"},
      {"", "JSON: parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only JsonError is caught, so an exception of another type fails the test too.
    try {
      ParseJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const JsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("[json.exception"), std::string::npos) << "the library's code leaks";
    }
  }
}

TEST(JsonTextTest, AcceptsTheWholeRangeOfWholeNumbers) {
  const Json j = ParseJson(R"({"max":9223372036854775807,"min":-9223372036854775808,"zero":-0,"deep":)" +
                           std::string(64, '[') + std::string(64, ']') + "}");
  EXPECT_EQ(WholeNumber(j.at("max")), INT64_MAX);
  EXPECT_EQ(WholeNumber(j.at("min")), INT64_MIN);
  EXPECT_EQ(WholeNumber(j.at("zero")), 0);

  // Each of these is valid JSON, so the refusal is up to WholeNumber, which converts neither true
  // nor "1".
  for (const char* notWhole : {"true", R"("1")", "null", "[1]"}) {
    SCOPED_TRACE(notWhole);
    EXPECT_THROW(WholeNumber(ParseJson(notWhole)), JsonError);
  }
}

TEST(JsonTextTest, WritesTextsAsTheJournalAlwaysHad) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"\"quoted\" a\\b /", R"("\"quoted\" a\\b /")"},  // a backslash before b stays a backslash
      {"\\f\\\\b", R"("\\f\\\\b")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\x08\x0C", R"("\u0008\u000c")"},
      {"\x01\x1F\x7F", R"("\u0001\u001f\u007f")"},
      {"\xC4\x8C"
       "aj \xE2\x82\xAC",
       "\"\xC4\x8C"
       "aj \xE2\x82\xAC\""},         // UTF-8 stays as it is
      {"\xC2\x81", "\"\xC2\x81\""},  // C1 controls too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(DumpJson(Json(c.value)), c.written);
    // Reading back must give the same text, so the spelling loses nothing.
    EXPECT_EQ(ParseJson(c.written), Json(c.value));
  }

  Json entry;
  entry["type"] = "cash";
  entry["amount"] = "-20.00";
  // A byte goes out as the number 51, not as the character "3" that has this code.
  entry["seq"] = std::uint8_t{0x33};
  entry["lines"] = Json::array();
  entry["receipt"] = nullptr;
  entry["refused"] = false;
  EXPECT_EQ(DumpJson(entry), R"({"type":"cash","amount":"-20.00","seq":51,"lines":[],"receipt":null,"refused":false})")
      << "members in the order they were added, one line";
}

TEST(JsonTextTest, TextThatIsNotUtf8IsWrittenNotLost) {
  // The byte 0xFF cannot occur in UTF-8; U+FFFD, bytes EF BF BD, takes its place and the letters
  // around it stay. The literal is split because "b" would count as another hex digit.
  EXPECT_EQ(DumpJson(Json(std::string("a\xFF"
                                      "b"))),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

}  // namespace
}  // namespace kalvento::sim
