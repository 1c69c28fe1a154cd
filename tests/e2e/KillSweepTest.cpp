// Every request kind killed at every step of its handling: the real link,
// stopped with SIGKILL (a power cut) just before it touches one file of the
// request, then started again. Whatever step the kill fell on, the request
// is carried out at most once on the printer, answered with one kind of
// answer (an answer seen before the restart may come again after it, the
// same), and nothing of it is left in the inbound folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LinkInstallation.h"

namespace kalvento::e2e {
namespace {

// The files the link touches for one request, in the order it touches them.
enum class Step {
  Claim,            // the request renamed to its claimed name
  ConversionBegun,  // the packet made from a CSV file begins to be written
  ConversionDone,   // the packet put in place under its claimed name
  IncomingRemoved,  // the claimed CSV (or refused) file removed
  AnswerBegun,      // the answer begins to be written
  AnswerInPlace,    // the answer renamed into place
  ClaimRemoved,     // the claimed packet removed
};

const char* StepName(Step step) {
  switch (step) {
    case Step::Claim:
      return "Claim";
    case Step::ConversionBegun:
      return "ConversionBegun";
    case Step::ConversionDone:
      return "ConversionDone";
    case Step::IncomingRemoved:
      return "IncomingRemoved";
    case Step::AnswerBegun:
      return "AnswerBegun";
    case Step::AnswerInPlace:
      return "AnswerInPlace";
    case Step::ClaimRemoved:
      return "ClaimRemoved";
  }
  return "";
}

// What the printer shows of a request having been carried out.
enum class Effect { Receipt, Deposit, Text, Article, None };

struct Request {
  std::string file;
  std::string content;
  bool ok;  // how it is answered when nothing stops it
  Effect effect;
  std::vector<Step> steps;
};

std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }
bool IsPacket(const std::string& file) { return file.ends_with(".mlx"); }

std::string PacketContent(const std::string& file, const std::string& csv) {
  return IsPacket(file) ? LinkInstallation::ConvertedPacket(Stem(file) + ".csv", csv) : csv;
}

std::vector<Request> Requests() {
  using enum Step;
  const std::string receipt = ReceiptCsv({"1101,0,Hleb,45.00,1"});
  const std::string deposit = "50,10.00\r\n";
  const std::string text = "\"Hvala na poseti\"\r\n";
  const std::string article = "4101,0,Sir,10.00,1\r\n";
  return {
      {"ABC_11.mlx", receipt, true, Effect::Receipt, {Claim, ClaimRemoved, AnswerBegun, AnswerInPlace}},
      {"ABC_12.csv",
       receipt,
       true,
       Effect::Receipt,
       {Claim, ConversionBegun, ConversionDone, IncomingRemoved, AnswerInPlace}},
      // Refused before its conversion: the wrong extension.
      {"ABC_13.doc", receipt, false, Effect::None, {Claim, AnswerBegun, AnswerInPlace, IncomingRemoved}},
      {"CMD_21.mlx", deposit, true, Effect::Deposit, {Claim, AnswerBegun, AnswerInPlace, ClaimRemoved}},
      {"CMD_22.csv",
       deposit,
       true,
       Effect::Deposit,
       {Claim, ConversionBegun, ConversionDone, IncomingRemoved, AnswerInPlace, ClaimRemoved}},
      // Refused by its handler: no such command.
      {"CMD_23.csv", "abc\r\n", false, Effect::None, {AnswerBegun, AnswerInPlace, ClaimRemoved}},
      {"TXT_31.mlx", text, true, Effect::Text, {Claim, AnswerBegun, AnswerInPlace, ClaimRemoved}},
      {"TXT_32.csv", text, true, Effect::Text, {IncomingRemoved, AnswerInPlace, ClaimRemoved}},
      {"ART-N41.mlx", article, true, Effect::Article, {Claim, AnswerBegun, AnswerInPlace, ClaimRemoved}},
      {"ART-N42.csv", article, true, Effect::Article, {ConversionDone, IncomingRemoved, AnswerInPlace, ClaimRemoved}},
  };
}

// The kill point of one step of `request`, as LinkInstallation::StartKilledAt
// takes it.
std::string KillPoint(const Request& request, Step step) {
  const std::string answer = Stem(request.file) + (request.ok ? ".ok" : ".err");
  const std::string packetClaim = "." + Stem(request.file) + ".mlx.claimed";
  switch (step) {
    case Step::Claim:
      return "rename:." + request.file + ".claimed";
    case Step::ConversionBegun:
      return "open:." + packetClaim + ".tmp";
    case Step::ConversionDone:
      return "rename:" + packetClaim;
    case Step::IncomingRemoved:
      return "unlink:." + request.file + ".claimed";
    case Step::AnswerBegun:
      return "open:." + answer + ".tmp";
    case Step::AnswerInPlace:
      return "rename:" + answer;
    case Step::ClaimRemoved:
      return "unlink:" + packetClaim;
  }
  return {};
}

struct Case {
  Request request;
  Step step;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.request.file << " at " << StepName(c.step); }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Request& request : Requests()) {
    for (const Step step : request.steps) cases.push_back({request, step});
  }
  return cases;
}

// How the request must end up answered after the restart: as it would be
// without the stop, except a command or text stopped after it was carried
// out and before its answer was written, which is not carried out again and
// says so.
bool AnsweredOk(const Case& c) {
  const bool carriedOutUnanswered = c.step == Step::AnswerBegun || c.step == Step::AnswerInPlace;
  if ((c.request.effect == Effect::Deposit || c.request.effect == Effect::Text) && carriedOutUnanswered) return false;
  return c.request.ok;
}

std::size_t TimesCarriedOut(LinkInstallation& shop, Effect effect) {
  switch (effect) {
    case Effect::Receipt: {
      std::size_t sold = 0;
      for (const auto& receipt : shop.Printer().Printed("fiscal_receipt")) {
        for (const auto& line : receipt.at("lines")) {
          if (!line.value("cancelled", false) && line.at("name") == "Hleb") ++sold;
        }
      }
      return sold;
    }
    case Effect::Deposit:
      return shop.Printer().Printed("cash").size();
    case Effect::Text:
      return shop.Printer().Printed("nonfiscal_receipt").size();
    case Effect::Article:
    case Effect::None:
      return 0;
  }
  return 0;
}

class KillSweepTest : public ::testing::TestWithParam<Case> {};

TEST_P(KillSweepTest, TheRequestIsCarriedOutOnceAndAnsweredOnce) {
  const Case& c = GetParam();
  const Request& request = c.request;
  const std::string point = KillPoint(request, c.step);
  SCOPED_TRACE(request.file + " killed at " + point);
  const std::string ok = Stem(request.file) + ".ok";
  const std::string err = Stem(request.file) + ".err";

  LinkInstallation shop;
  shop.StartKilledAt(point);
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  shop.Drop(request.file, PacketContent(request.file, request.content));
  ASSERT_EQ(shop.WaitExit(60s), -SIGKILL) << "the kill point was never reached\n" << shop.Output();
  const std::optional<std::string> okBefore = shop.Answer(ok);
  const std::optional<std::string> errBefore = shop.Answer(err);

  shop.Start();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();
  ASSERT_TRUE(LinkInstallation::WaitUntil([&] { return shop.Answer(ok) || shop.Answer(err); }, 30s)) << shop.Output();
  ASSERT_TRUE(shop.WaitReady()) << shop.Output();  // one more whole pass

  const bool answeredOk = AnsweredOk(c);
  EXPECT_EQ(shop.Answer(ok).has_value(), answeredOk) << shop.Answer(ok).value_or("");
  EXPECT_EQ(shop.Answer(err).has_value(), !answeredOk) << shop.Answer(err).value_or("");
  // An answer written before the stop is the answer: at most repeated.
  if (okBefore) {
    EXPECT_EQ(shop.Answer(ok), okBefore);
  }
  if (errBefore) {
    EXPECT_EQ(shop.Answer(err), errBefore);
  }
  if (request.effect == Effect::Receipt) {
    EXPECT_EQ(shop.Answer(ok), "45.00");
  }

  const std::size_t expected = request.effect == Effect::None || request.effect == Effect::Article ? 0 : 1;
  EXPECT_EQ(TimesCarriedOut(shop, request.effect), expected);
  if (request.effect == Effect::Receipt) {
    EXPECT_EQ(shop.Scalar("select count(*) from sales where art_id = '1101' and ind_storno = 'N'"), "1");
  }
  if (request.effect == Effect::Article) {
    EXPECT_EQ(shop.Scalar("select count(*) from arts where art_id = '4101'"), "1");
  }
  EXPECT_TRUE(std::filesystem::is_empty(shop.InboundDir())) << shop.InboundListing().size() << " left";
  EXPECT_EQ(shop.Scalar("select count(*) from owed_answers"), "0");
  shop.Signal(SIGTERM);
  EXPECT_EQ(shop.WaitExit(20s), 0) << shop.Output();
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char ch : info.param.request.file) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + StepName(info.param.step);
}

INSTANTIATE_TEST_SUITE_P(EveryStepOfEveryKind, KillSweepTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace kalvento::e2e
