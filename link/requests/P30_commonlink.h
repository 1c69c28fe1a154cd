// TFormCommonLink: the start-up consistency checks of the link and the
// operations that change the printer's article memory or tax groups as a
// whole.
//
// Before the first receipt the link makes sure that the database is the one
// it was built for and readable, that the printer's clock is near the PC's,
// and that the printer's article memory (PLUs) and table arts agree: the
// printer should hold the articles of arts, plus PLU 1, the placeholder it
// keeps after a full deletion (ExpectedArticleCount). When they disagree the
// day is closed, every article deleted and arts emptied.
//
// It also announces to the family's other programs whether the connected
// printer is fiscalised: while it is, the link holds the machine-wide lock
// "FP550Fiskalizovan" (NamedMutex); the lock lives in this object.
//
// Failures are exceptions carrying the operator's text (LinkError; printer
// refusals as FPCommandError; a port that fails as SerialPortError). Messages
// that only inform are shown through the important-message window and the
// work goes on. Borrows everything it is given (all must outlive it).
// Main thread only; not copyable.
#pragma once

#include <optional>
#include <string>

#include "Clock.h"
#include "ImportantMessages.h"
#include "NamedMutex.h"
#include "Operator.h"
#include "P00_connection.h"
#include "P00_fp.h"
#include "P00_inilink.h"
#include "P00_log.h"
#include "P00_msg.h"
#include "P32_zets.h"

namespace kalvento {

class LinkContext;

class TFormCommonLink {
 public:
  // The lock that tells other programs the printer is fiscalised.
  static constexpr const char* kFiscalisedMutexName = "FP550Fiskalizovan";
  // The database version this program is built for (vle DB_Version).
  static constexpr int kDatabaseVersion = 300;
  static constexpr const char* kProgramVersion = "7.4.50";
  // Tax programmes of command 83 and the flags they leave.
  static constexpr const char* kVatProgramme = "02,010110000,0,0,0,18,8,0,0,0,0";
  static constexpr const char* kVatFlags = "010110000";
  static constexpr const char* kNoVatProgramme = "02,100000000,0,0,0,0,0,0,0,0,0";
  static constexpr const char* kNoVatFlags = "100000000";

  // The parts of the link context it needs.
  struct Parts {
    TFormFP& fp;
    TFormConnection& connection;
    ImportantMessages& important;
    const Msg& messages;
    const IniLink& settings;
    const Log& linkLog;
    TerminateRequest& terminate;
    const Clock& clock;
    TFormZets& zets;  // the day close
  };

  explicit TFormCommonLink(const Parts& parts);
  TFormCommonLink(LinkContext& context, TFormConnection& connection, TFormZets& zets);
  TFormCommonLink(const TFormCommonLink&) = delete;
  TFormCommonLink& operator=(const TFormCommonLink&) = delete;

  // The name of the one article the printer keeps after a full deletion.
  const std::string ResetArticleName = "Nevazeci PLU zbog reseta";

  // vle DB_Version must be 300: otherwise message 5 is shown, the end of the
  // program is requested and LinkError with an empty text is thrown. A value
  // that is not a whole number throws its conversion error instead. On
  // success Version.ini gets LINK_PRG 7.4.50 and LINK_FDB the value read.
  void CheckDbVersion();

  // Asks the printer whether it is fiscalised (a failure is shown and counts
  // as not). Fiscalised: the lock is taken unless already held. Not: message
  // 6 when showMessage, and a held lock is released. Never throws; the work
  // goes on either way.
  void CheckFiscalized(bool showMessage);
  // True while this link holds the lock object (see CheckFiscalized).
  bool HoldsFiscalisedMutex() const { return fiscalisedMutex_.has_value(); }

  // Counts the rows of curr_abc; throws the database's LinkError.
  void ProbeDatabase();

  // Message 4 when the PC's and the printer's clocks differ by more than
  // TimeAlert whole minutes. Never throws for the difference itself.
  void CheckTimeDifference();

  // Rows of arts, plus one when the printer holds PLU 1.
  int ExpectedArticleCount();

  // Deletes every row of arts; throws LinkError "Exc-105 delete arts".
  void ClearArticleTable();

  // Brings arts and the printer's article memory into step (see above):
  // in step, nothing; printer empty, arts emptied silently; otherwise an
  // announcement, the day close, the deletion of every article, arts emptied
  // and the success message. Throws the "Sinhronizacija podataka nije
  // uspela" text when the counts still differ, and whatever the day close or
  // the deletion throws.
  void SyncArticles();

  // Leaves exactly one article in the printer: PLU 1 named ResetArticleName,
  // price 1.00, in the first active tax group (also when the printer had no
  // PLU 1 and is emptied on the way). Nothing when the printer holds no
  // article. Throws catalogue messages 50 (a receipt or turnover since the
  // last day close), 51 (no active tax group) or 52 (articles remain), and
  // the printer's failure when the printer is lost. May empty arts on the
  // way (when the printer holds far fewer articles than arts lists).
  void DeleteAllArticles();

  // Enters (true) or leaves (false) the VAT system by sending the printer's
  // tax programme. Nothing happens when the printer already has its flags.
  // Throws message 58 unless the day is closed and the printer holds nothing
  // but the placeholder and arts nothing, message 59 when the programme is
  // not taken. On success the printer object's TaxGroups are read anew.
  void ChangeTaxGroups(bool enter);

  // Whole minutes between two moments, seconds dropped; the zero LocalTime
  // stands for the zero date-time 1899-12-30 00:00.
  static long long MinutesBetween(const LocalTime& a, const LocalTime& b);

 private:
  // The tax letter of the first active group of the printer's tax settings;
  // throws message 51 when none is active.
  char FirstActiveGroupLetter();
  // Runs ProgramArticle and ignores its failure (false), unless the printer
  // was lost: that failure is thrown on.
  bool TryProgramArticle(const std::string& data);
  // The raw command through the printer's command record (no exception for
  // a refusal; an empty reply then).
  FPCommand00& Raw(int command, const std::string& data);
  [[noreturn]] void ThrowMsg(int n) const;

  TFormFP& fp_;
  TFormConnection& connection_;
  ImportantMessages& important_;
  const Msg& messages_;
  const IniLink& settings_;
  const Log& linkLog_;
  TerminateRequest& terminate_;
  const Clock& clock_;
  TFormZets& zets_;
  std::optional<NamedMutex> fiscalisedMutex_;
};

}  // namespace kalvento
