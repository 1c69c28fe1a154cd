// CommandCodes: the codes of the link's command files (field KOMANDA of a
// "Cmd_<id>" file), in one table for the link that runs them
// (RequestHandlers::RunCommand), the menu that sends them (MenuActions) and
// the test rigs. The numbers are the point-of-sale programs' contract: a code
// never changes its meaning.
//
// A code the link does not know does nothing and is answered ".ok"; the
// readiness probe relies on that (see kReadinessProbe). Header only; pure
// data.
//
// To add a command: give it a code here (never kReadinessProbe, the tests'
// probe), run it in RequestHandlers::RunCommand, and, when the menu sends
// it, name it in MenuActions' CommandCodes.
#pragma once

namespace kalvento::command {

enum Code : int {
  kDisplayUpper = 10,
  kDisplayLower = 20,
  kOpenDrawer = 30,
  kCashier = 40,
  kCashIn = 50,
  kCashOut = 60,
  kBeep = 70,
  kXReport = 80,
  kDayClose = 90,
  kPeriodicReport = 100,
  kSaveArticles = 130,
  kDeleteAllArticles = 140,
  // Header lines 1 to 10 of the receipt: 150 is line 1, 159 line 10.
  kFirstHeaderLine = 150,
  kLastHeaderLine = 159,
  kArticlesSold = 200,
  kResendTurnover = 220,
  kDeleteOldPeriod = 230,
  kExportOpenZet = 240,
  kExportStornoPeriod = 250,
  kSummerTime = 260,
  kWinterTime = 270,
  kEnterVat = 280,
  kLeaveVat = 290,
  kTaxChangeReport = 295,
  kPrinterStatus = 300,
  // An operator has seen the difference of the days' books: the status's
  // attention ends (TFormZets::AcknowledgeBooks).
  kAcknowledgeBooks = 310,
  // 999 is kReadinessProbe below: never a command.
};

// Command kPrinterStatus writes the printer's status as the answer of this
// name besides the command file's own answer: kStatusAnswerName is what the
// link's answer writer is given, kStatusAnswerFile the file the menu reads.
// The menu never deletes it; the next status replaces it.
inline constexpr const char* kStatusAnswerName = "F_300";
inline constexpr const char* kStatusAnswerFile = "F_300.ok";

// The test rigs' readiness probe: a command file of this code is answered
// ".ok" without any action, so a rig that drops one and sees its answer knows
// the link takes files. It must stay a code the link does not run.
inline constexpr int kReadinessProbe = 999;
static_assert(kReadinessProbe > kAcknowledgeBooks, "the readiness probe must stay a code the link does not run");

}  // namespace kalvento::command
