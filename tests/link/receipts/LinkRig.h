// LinkRig: a link process's receipt side around a simulated printer and an
// embedded database, for tests that print receipts.
//
// The rig owns what outlives a link process: a throw-away installation
// (machine settings, LINK.INI, exchange folders), a copy of the clean
// database and a running fp550-sim. Start() builds the process-wide parts
// as the shell would (settings, printer object on the simulator's pseudo-
// terminal, database connection, day records, work form and receipt object)
// and reads the printer's tax groups; Stop() drops them without any further
// word to the printer or the database, as a killed link would.
//
// The printer line is an InterruptibleLine: a test can make the printer stop
// answering at its k-th request, either before the printer sees it or after
// it executed it (its reply lost).
//
//   LinkRig rig;
//   rig.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "2"}, EndLine()});
//   rig.Work().HandleReceiptFile("ABC_1.mlx");
//   EXPECT_EQ(rig.Answer("ABC_1.ok"), "90.00");
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "JsonText.h"
#include "LinkContext.h"
#include "P00_connection.h"
#include "P30_lnkwork.h"
#include "P31_bon.h"
#include "P32_zets.h"
#include "ScriptedOperator.h"
#include "SerialLine.h"
#include "SimulatorFixture.h"
#include "TtySerialLine.h"

namespace kalvento::testing {

// A serial line to the simulator that can fall silent at a chosen request.
class InterruptibleLine final : public SerialLine {
 public:
  explicit InterruptibleLine(std::string device) : inner_(std::move(device)) {}

  // From request number `request` (1 = the first request after this call)
  // on, nothing passes. `delivered`: that request still reaches the printer
  // and is executed, only its reply is lost.
  void CutAt(int request, bool delivered);
  bool IsCut() const { return cut_; }
  // Commands of the requests written so far (a resent frame counts again).
  const std::vector<int>& Commands() const { return commands_; }

  bool IsOpen() const override { return inner_.IsOpen(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  void Purge() override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  // Reads and drops one reply frame of the printer.
  void SwallowReply();

  TtySerialLine inner_;
  std::vector<int> commands_;
  std::optional<int> cutAt_;  // index into commands_
  bool deliverCut_ = false;
  bool cut_ = false;
};

// One receipt line of a receipt file; empty texts are absent values.
struct FileLine {
  std::string art_id;
  std::string tax_id;
  std::string plu_naziv;
  std::string cena;
  std::string kolicina;
};
inline FileLine EndLine() { return {"KRAJBONA", "", "", "", ""}; }

class LinkRig {
 public:
  // linkIni: extra lines of LINK.INI's [Osnovno] section ("UvekPunNaziv=D").
  explicit LinkRig(std::vector<std::string> simulatorArguments = {});
  ~LinkRig();
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;

  // Builds the link's parts (after Stop(): a restarted link).
  void Start(const std::string& osnovno = "", const std::string& tesorina = "");
  // Drops them, telling nobody.
  void Stop();
  bool Running() const { return work_ != nullptr; }

  test::SimulatedPrinter& Printer() { return printer_; }
  InterruptibleLine& Line() { return *line_; }
  LinkContext& Context() { return *context_; }
  ScriptedOperator& Operator() { return *operator_; }
  TFormFP& FP() { return context_->FP(); }
  TFormConnection& Connection() { return *connection_; }
  TFormLnkWork& Work() { return *work_; }
  Bon& Receipt() { return work_->Receipt(); }
  ReceiptServices& Services() { return *services_; }

  std::string InboundDir() const;
  std::string AnswerDir() const;
  const std::string& DbPath() const { return database_.Path(); }
  std::string LinkLogPath() const { return RootDir() + "/Logs/LINK_log.txt"; }

  // Writes a receipt file (".mlx" data packet) into the inbound folder.
  void DropReceipt(const std::string& name, const std::vector<FileLine>& lines) const;
  // The text of an answer file (UTF-8) without its CR LF; nullopt when absent.
  std::optional<std::string> Answer(const std::string& name) const;
  std::vector<std::string> AnswerNames() const;

  // First column of the first row; "<none>" / "<null>".
  std::string Scalar(const std::string& sql, const SqlParams& params = {});
  std::vector<SqlRow> Rows(const std::string& sql, const SqlParams& params = {});

  // Journal requests from index `from` on: "cmd" or "cmd:data" pairs.
  std::vector<sim::Json> Requests() const { return printer_.Printed("request"); }

  // Steps 6 and 7 of the link's start-up recovery: Recover(), then answer a
  // receipt that was archived, or print again what curr_abc still holds.
  void RecoverAtStart();

 private:
  std::string RootDir() const;

  TempFolder install_;
  TempDatabase database_;
  test::SimulatedPrinter printer_;
  std::unique_ptr<InterruptibleLine> line_;
  ScriptedOperator* operator_ = nullptr;
  std::unique_ptr<LinkContext> context_;
  std::unique_ptr<TFormConnection> connection_;
  std::unique_ptr<TFormZets> zets_;
  std::unique_ptr<ReceiptServices> services_;
  std::unique_ptr<TFormLnkWork> work_;
};

// Checks that every fiscal receipt in the printer's journal has its payment
// row and its sale rows in the archive and nothing else is there: totals,
// amounts paid and change alike; every sale that stands on the printer as a
// row marked "N" with its quantity and amount; cancelled lines at most as
// many on the database side as on the printer (a sale whose reply was lost
// has no row). The current tables must be empty.
void ExpectJournalMatchesDatabase(LinkRig& rig);

}  // namespace kalvento::testing
