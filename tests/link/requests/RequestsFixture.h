// A whole link in a temporary installation for the start-up checks and the
// request handlers: the printer is fp550-sim over a real pseudo-terminal, the
// database an embedded copy of the clean database, the link's own parts
// (LinkParts: day records, the work form with its receipt object, the request
// handlers), the operator scripted (what was shown is in Shown()),
// named locks in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "LinkContext.h"
#include "LinkParts.h"
#include "P31_bon.h"
#include "ScriptedOperator.h"
#include "SimulatorFixture.h"
#include "TtySerialLine.h"

namespace kalvento::testing {

// Tax letters as the printer names its groups (Windows-1251 bytes).
inline std::string Letter(int group) { return std::string(1, TFormFP::TaxGroupLetter(group)); }

// The simulator's line, which a test can cut like a pulled cable: from the
// first request frame of a given command and data on, nothing goes out and
// nothing comes in.
class CuttableLine final : public SerialLine {
 public:
  explicit CuttableLine(std::string device) : tty_(std::move(device)) {}

  void CutAtRequest(int command, std::string dataPrefix) {
    cutCommand_ = command;
    cutPrefix_ = std::move(dataPrefix);
  }
  // Writes tried since the cut.
  int WritesAfterCut() const { return writesAfterCut_; }

  bool IsOpen() const override { return tty_.IsOpen(); }
  void Open() override { tty_.Open(); }
  void Close() override { tty_.Close(); }
  void Purge() override { tty_.Purge(); }
  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override {
    // A request frame: 0x01, length, sequence, command, data ...
    const std::string frame(reinterpret_cast<const char*>(bytes), size);
    if (!cut_ && cutCommand_ > 0 && frame.size() > 4 + cutPrefix_.size() && frame[0] == '\x01' &&
        static_cast<std::uint8_t>(frame[3]) == cutCommand_ && frame.compare(4, cutPrefix_.size(), cutPrefix_) == 0) {
      cut_ = true;
    }
    if (cut_) {
      ++writesAfterCut_;
      return 0;
    }
    return tty_.Write(bytes, size);
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override { return cut_ ? 0 : tty_.Read(buffer, size); }

 private:
  TtySerialLine tty_;
  int cutCommand_ = 0;
  std::string cutPrefix_;
  bool cut_ = false;
  int writesAfterCut_ = 0;
};

// Public, so that tables of cases can set the link up through it.
class RequestsFixture : public DatabaseFixture {
 public:
  RequestsFixture() {
    ::setenv("KALVENTO_LOCK_DIR", (Folder() / "locks").c_str(), 1);
    const std::string root = Folder() / "inst";
    std::filesystem::create_directories(root + "/Exch/Lnk/To_FP");
    std::filesystem::create_directories(root + "/Exch/Lnk/From_FP");
    std::filesystem::create_directories(root + "/Logs");
    std::ofstream(Folder() / "kalvento.conf") << "[Kalvento]\nLocal_Install_Dir=" << root << "\n";
    clock_.Set(SystemClock().Now());
    auto presenter = std::make_unique<ScriptedOperator>();
    shown_ = presenter.get();
    link_ =
        std::make_unique<LinkContext>(MachineSettings(Folder() / "kalvento.conf"), std::move(presenter), line_, clock_);
    parts_ = std::make_unique<LinkParts>(*link_, Connection(), [] { return false; });
    parts_->work.SetReceipt(std::make_unique<Bon>(parts_->services));
    // The start-up sequence reads the printer's tax groups for the article rules.
    link_->FP().TaxGroups = link_->FP().GetTaxGroups();
  }

  TFormFP& FP() { return link_->FP(); }
  LinkContext& Link() { return *link_; }
  ScriptedOperator& Shown() { return *shown_; }
  // Z reports the printer has printed; days the database has closed.
  std::size_t ZReports() const {
    std::size_t count = 0;
    for (const auto& report : printer_.Printed("report")) count += report.at("kind").get<std::string>() == "Z" ? 1 : 0;
    return count;
  }
  std::string ClosedDays() { return Scalar("select count(*) from zets where dtm_tran is not null"); }
  TFormCommonLink& CommonLink() { return parts_->commonLink; }
  RequestHandlers& Handlers() { return parts_->handlers; }

  std::string InboundDir() const { return Folder() / "inst/Exch/Lnk/To_FP"; }
  std::string AnswerDir() const { return Folder() / "inst/Exch/Lnk/From_FP"; }
  std::string Inbound(const std::string& name) const { return InboundDir() + "/" + name; }
  std::string Answer(const std::string& name) const { return AnswerDir() + "/" + name; }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  std::string LinkLog() const { return Read(Folder() / "inst/Logs/LINK_log.txt"); }

  // Drops `content` as the incoming file `name` (e.g. "Cmd_1.csv"), converts
  // it as the work pass does and gives the ".mlx" name to hand to a handler.
  std::string Drop(const std::string& name, const std::string& content) {
    const std::string path = Inbound(name);
    std::ofstream(path, std::ios::binary) << content;
    TFormConvert().ConvertToMlx(path);
    std::filesystem::remove(path);
    return std::filesystem::path(name).replace_extension(".mlx").string();
  }

  // The captions of the important messages shown so far.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& shown : shown_->History()) captions.push_back(shown.caption);
    return captions;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : shown_->History()) texts.push_back(shown.text);
    return texts;
  }

  // The requests the printer carried out ("cmd data"), from journal entry
  // `from` (a RequestCount() taken before) on; refused ones are left out.
  std::vector<std::string> Requests(std::size_t from = 0) const {
    std::vector<std::string> requests;
    const auto lines = printer_.Printed("request");
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].value("refused", false)) continue;
      requests.push_back(std::to_string(lines[i].at("cmd").get<int>()) + " " + lines[i].value("data", std::string()));
    }
    return requests;
  }
  std::size_t RequestCount() const { return printer_.Printed("request").size(); }

  // The printer's PLUs as "plu group price name".
  std::vector<std::string> PrinterArticles() {
    std::vector<std::string> articles;
    const sim::Json state = printer_.State();
    for (const auto& plu : state.at("plus")) {
      articles.push_back(std::to_string(plu.at("plu").get<int>()) + " " + std::to_string(plu.at("group").get<int>()) +
                         " " + plu.at("price").get<std::string>() + " " + plu.at("name").get<std::string>());
    }
    return articles;
  }
  std::string TaxFlags() { return printer_.State().at("tax_flags").get<std::string>(); }

  // Programs PLU `plu` at 1.00 on the printer, and lists it in arts when `inArts`.
  void Article(int plu, const std::string& name, bool inArts = true, int group = 0) {
    FP().ProgramArticle("P" + Letter(group) + std::to_string(plu) + ",1.00," + name);
    if (inArts) ArtsRow("A" + std::to_string(plu), plu, name);
  }
  void ArtsRow(const std::string& artId, int plu, const std::string& name, const std::string& price = "1.00") {
    SqlQuery(Connection())
        .Exec("insert into arts (art_id, tax_id, plu_id, plu_naziv, cena, update_typ) values (?, '0', ?, ?, ?, 'N')",
              {artId, std::to_string(plu), name, *Currency::Parse(price)});
  }
  std::string ArtsCount() { return Scalar("select count(*) from arts"); }

  // A fiscal receipt of one PLU paid in cash: the printer is then not idle
  // until the next day close.
  void PrintReceipt(int plu) {
    FP().OpenFiscalReceipt();
    FP().SellItem("S" + std::to_string(plu));
    FP().Payment("P100.00");
    FP().CloseFiscalReceipt();
  }

  test::SimulatedPrinter printer_;
  CuttableLine line_{printer_.Device()};
  FixedClock clock_{LocalTime{}};
  ScriptedOperator* shown_ = nullptr;
  std::unique_ptr<LinkContext> link_;
  std::unique_ptr<LinkParts> parts_;
};

}  // namespace kalvento::testing
