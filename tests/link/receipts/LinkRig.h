// LinkRig: a link process's receipt side around a simulated printer and an
// embedded database, for tests that print receipts.
//
// The rig owns what outlives a link process: a throw-away installation
// (machine settings, LINK.INI, exchange folders, a lock folder), a copy of
// the clean database and a running fp550-sim. Start() builds the
// process-wide parts as the shell does (settings, printer object on the
// simulator's pseudo-terminal, database connection, then LinkParts and the
// receipt object) and reads the printer's tax groups; Stop() drops them
// without any further word to the printer or the database, as a killed link
// would. RecoverAtStart()
// runs the link's own start-up recovery (WorkPass::StartupRecovery) and
// RunPass() one work pass, so tests drive the code the link runs.
//
// The printer line is an InterruptibleLine: a test can make the printer stop
// answering at its k-th request, either before the printer sees it or after
// it executed it (its reply lost). The operator is the link's own
// StoppableOperator around a ScriptedOperator: RequestStop() during a paper
// prompt ends the command as a stop of the link does.
//
//   LinkRig rig;
//   rig.Start();
//   rig.DropReceipt("ABC_1.mlx", {{"1001", "0", "Hleb", "45.00", "2"}, EndLine()});
//   rig.RunPass();
//   EXPECT_EQ(rig.Answer("ABC_1.ok"), "90.00");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "JsonText.h"
#include "LinkContext.h"
#include "LinkParts.h"
#include "P00_connection.h"
#include "P31_bon.h"
#include "ScriptedOperator.h"
#include "SerialLine.h"
#include "SimulatorFixture.h"
#include "StoppableOperator.h"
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
  // The same from the `occurrence`-th request of `command` from now on.
  void CutAtCommand(int command, int occurrence, bool delivered);
  // Runs `action` once, just before the `occurrence`-th request of `command`
  // from now goes out (to make the printer run out of paper there, say).
  // Several may wait, each for its own request.
  void BeforeCommand(int command, int occurrence, std::function<void()> action);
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

  // A request of `command` counted from index `from` of commands_.
  struct Watch {
    int command = 0;
    int occurrence = 0;
    std::size_t from = 0;
    bool Matches(const std::vector<int>& commands) const;
  };

  TtySerialLine inner_;
  std::vector<int> commands_;
  std::optional<int> cutAt_;  // index into commands_
  std::optional<Watch> cutWatch_;
  bool deliverCut_ = false;
  bool cut_ = false;
  std::vector<std::pair<Watch, std::function<void()>>> actions_;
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
  explicit LinkRig(std::vector<std::string> simulatorArguments = {});
  ~LinkRig();
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;

  // Builds the link's parts (after Stop(): a restarted link). `osnovno`,
  // `tesorina`: extra lines of LINK.INI's sections ("UvekPunNaziv=D").
  void Start(const std::string& osnovno = "", const std::string& tesorina = "");
  // Drops them, telling nobody.
  void Stop();
  bool Running() const { return parts_ != nullptr; }

  test::SimulatedPrinter& Printer() { return printer_; }
  InterruptibleLine& Line() { return *line_; }
  LinkContext& Context() { return *context_; }
  ScriptedOperator& Operator() { return *operator_; }
  TFormFP& FP() { return context_->FP(); }
  TFormConnection& Connection() { return *connection_; }
  AnswerWriter& Answers() { return parts_->answers; }
  TFormLnkWork& Work() { return parts_->work; }
  Bon& Receipt() { return parts_->work.Receipt(); }
  ReceiptServices& Services() { return parts_->services; }
  WorkPass& Pass() { return parts_->pass; }
  TFormCommonLink& CommonLink() { return parts_->commonLink; }
  TFormZets& Zets() { return parts_->zets; }

  std::string InboundDir() const;
  std::string AnswerDir() const;
  const std::string& DbPath() const { return database_.Path(); }
  std::string LinkLogPath() const { return RootDir() + "/Logs/LINK_log.txt"; }

  // Writes a receipt file (".mlx" data packet) into the inbound folder.
  void DropReceipt(const std::string& name, const std::vector<FileLine>& lines) const;
  // Writes a command file (".mlx" packet of kind C) holding `command`.
  void DropCommand(const std::string& name, const std::string& command) const;
  // The text of an answer file (UTF-8) without its CR LF; nullopt when absent.
  std::optional<std::string> Answer(const std::string& name) const;
  std::vector<std::string> AnswerNames() const;
  // The answer file's inode: every write of an answer makes a new one.
  std::optional<std::uint64_t> AnswerWrite(const std::string& name) const;

  // First column of the first row; "<none>" / "<null>".
  std::string Scalar(const std::string& sql, const SqlParams& params = {});
  std::vector<SqlRow> Rows(const std::string& sql, const SqlParams& params = {});

  // Journal requests from index `from` on: "cmd" or "cmd:data" pairs.
  std::vector<sim::Json> Requests() const { return printer_.Printed("request"); }

  // The link's start-up recovery, as the shell runs it (what escapes it is
  // shown to the operator, and the link goes on): its text, if any.
  std::optional<std::string> RecoverAtStart();
  // One work pass, as the shell's timer runs it; what escapes it, if any.
  std::optional<std::string> RunPass();
  // A link killed at an instant: a child process starts the link's parts
  // (Start()) and runs `work` on them, and ends at once — no destructor, no
  // commit, no word to the printer — just before the `occurrence`-th request
  // of `command` from then on would reach the printer (occurrence 0: never;
  // the child ends when `work` returns, as if killed then). What it left in
  // the database and on the printer is what a SIGKILL there leaves. The link
  // must not be running in this process (Firebird's engine threads do not
  // survive a fork); Start() it afterwards. True when the child was killed
  // at the instant asked for.
  bool KilledBefore(int command, int occurrence, const std::function<void(LinkRig&)>& work);
  // A stop of the link (the tray's "Kraj rada", SIGTERM).
  void RequestStop() { stopRequested_ = true; }
  // Puts a plain file where the answer folder is, so that no answer can be
  // written (a disk that refuses them); false puts the folder back.
  void BlockAnswers(bool blocked);

 private:
  std::string RootDir() const;

  TempFolder install_;
  TempDatabase database_;
  test::SimulatedPrinter printer_;
  bool stopRequested_ = false;
  std::unique_ptr<InterruptibleLine> line_;
  ScriptedOperator* operator_ = nullptr;
  std::unique_ptr<LinkContext> context_;
  std::unique_ptr<TFormConnection> connection_;
  std::unique_ptr<LinkParts> parts_;
};

// Checks that every fiscal receipt in the printer's journal has its payment
// row and its sale rows in the archive and nothing else is there: totals,
// amounts paid and change alike; every sale that stands on the printer as a
// row marked "N" with its quantity and amount; cancelled lines at most as
// many on the database side as on the printer (a sale whose reply was lost
// has no row). The current tables must be empty.
void ExpectJournalMatchesDatabase(LinkRig& rig);

// A receipt file sent to the link, and the names of the articles it sells
// (names no other file of the test uses).
struct SentReceipt {
  std::string file;  // "ABC_1.mlx"
  std::vector<std::string> articles;
};

// Checks the promise the link makes for every receipt file, against the
// printer's journal and the answer folder: each file is answered exactly one
// way (".ok" or ".err"); its sales stand on at most one fiscal receipt; it
// is answered ".ok" exactly when they stand on one, with that receipt's
// total. No answer is still owed, and ExpectJournalMatchesDatabase holds.
void ExpectEachReceiptOnce(LinkRig& rig, const std::vector<SentReceipt>& files);

}  // namespace kalvento::testing
