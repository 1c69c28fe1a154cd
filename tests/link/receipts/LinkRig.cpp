/*
 * Puts a real serial line under test control, builds and drops the link's parts around it, and
 * compares what the printer journalled with what the database and answer folder hold. Each request
 * frame the link writes passes through InterruptibleLine::Write, which records its command, runs
 * waiting actions and then decides whether the line goes silent. Tests call Start() first, drop
 * files into the inbound folder, run recovery or a pass, and then read answers and rows.
 * Installation folder, database and printer stay with the rig across Stop() and Start(), so a
 * restarted link meets whatever the earlier one left.
 */
#include "LinkRig.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CodePage.h"
#include "FrameCodec.h"
#include "P00_convert.h"

namespace kalvento::testing {
namespace {

// Creates missing parent folders first, so callers may name a file in a folder that does not exist
// yet. The temporary stream closes at the end of its statement, so the text is written out before
// the next step reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

// --- InterruptibleLine -------------------------------------------------------

void InterruptibleLine::CutAt(int request, bool delivered) {
  // Turns the count relative to now into an index of commands_: with 5 requests already written,
  // request 1 gives index 5, the place the next request will take in Write().
  cutAt_ = static_cast<int>(commands_.size()) + request - 1;
  deliverCut_ = delivered;
}

// Once the line is cut, the device is no longer touched, not even to discard its input.
void InterruptibleLine::Purge() {
  if (!cut_) inner_.Purge();
}

void InterruptibleLine::CutAtCommand(int command, int occurrence, bool delivered) {
  // The current size becomes the start of the count, so requests written earlier do not use up
  // occurrences. deliverCut_ is shared with CutAt(): the later of the two calls decides it for
  // both.
  cutWatch_ = Watch{command, occurrence, commands_.size()};
  deliverCut_ = delivered;
}

void InterruptibleLine::BeforeCommand(int command, int occurrence, std::function<void()> action) {
  actions_.emplace_back(Watch{command, occurrence, commands_.size()}, std::move(action));
}

// Holds only at the request that completes the count, because the newest command must be the
// watched one. With commands 52, 53, 52 and from = 1, a watch for the first 52 matches now: the
// one at index 0 is not counted. At the next 52 the count is 2 and it no longer matches.
bool InterruptibleLine::Watch::Matches(const std::vector<int>& commands) const {
  if (commands.empty() || commands.back() != command) return false;
  return std::count(commands.begin() + static_cast<std::ptrdiff_t>(from), commands.end(), command) == occurrence;
}

std::size_t InterruptibleLine::Write(const std::uint8_t* bytes, std::size_t size) {
  // Reports full success, so the link notices the cut only by the missing reply, as Read() then
  // returns nothing.
  if (cut_) return size;  // into the void
  // Counting relies on a request arriving whole in one call, with its command in the fourth byte.
  // Shorter writes, or ones that start differently, pass through uncounted.
  const bool request = size >= 4 && bytes[0] == fp550::kStart;
  if (request) {
    // Taken before the push, so it is this request's own position, the value CutAt() computed.
    const int index = static_cast<int>(commands_.size());
    commands_.push_back(bytes[3]);
    // The index advances only past actions that stay; after an erase the next action has moved
    // into the same place.
    for (std::size_t i = 0; i < actions_.size();) {
      if (!actions_[i].first.Matches(commands_)) {
        ++i;
        continue;
      }
      // Moved out and erased before it runs, so it cannot run twice even if it throws. A throwing
      // action leaves Write() before the frame reaches the device, although the command is already
      // in commands_.
      const std::function<void()> action = std::move(actions_[i].second);
      actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
      action();
    }
    if ((cutAt_ && index == *cutAt_) || (cutWatch_ && cutWatch_->Matches(commands_))) {
      // Nothing in this class clears the flag; the printer answers again only through the new line
      // that Start() makes.
      cut_ = true;
      if (deliverCut_) {
        const std::size_t written = inner_.Write(bytes, size);
        // Waiting for the reply lets the printer finish the command before the link goes on. It
        // reads from inner_ directly, since this object's own Read() already returns 0.
        if (written == size) SwallowReply();
      }
      return size;
    }
  }
  return inner_.Write(bytes, size);
}

std::size_t InterruptibleLine::Read(std::uint8_t* buffer, std::size_t size) {
  if (cut_) return 0;
  return inner_.Read(buffer, size);
}

void InterruptibleLine::SwallowReply() {
  // The simulator answers at once; a few empty reads mean it will not.
  std::uint8_t byte = 0;
  // Counts empty reads in total, not in a row, so the wait is bounded even when stray bytes arrive
  // between them.
  int misses = 0;
  while (misses < 10) {
    if (inner_.Read(&byte, 1) != 1) {
      ++misses;
      continue;
    }
    // Skips whatever precedes the reply's start byte.
    if (byte != fp550::kStart) continue;
    std::uint8_t length = 0;
    if (inner_.Read(&length, 1) != 1) return;
    // The start and length bytes are already read, hence two fewer than the whole frame.
    std::vector<std::uint8_t> rest(fp550::FrameSize(length) - 2);
    std::size_t have = 0;
    for (int call = 0; call < 10 && have < rest.size(); ++call) {
      have += inner_.Read(rest.data() + have, rest.size() - have);
    }
    return;
  }
}

// --- LinkRig -------------------------------------------------------------------

LinkRig::LinkRig(std::vector<std::string> simulatorArguments) : printer_(std::move(simulatorArguments)) {
  WriteText(install_ / "kalvento.conf", "[Kalvento]\nLocal_Install_Dir=" + RootDir() + "\n");
  std::filesystem::create_directories(InboundDir());
  std::filesystem::create_directories(AnswerDir());
  // The fiscalised marker and the other named locks stay in the test's folder.
  std::filesystem::create_directories(install_ / "locks");
  ::setenv("KALVENTO_LOCK_DIR", (install_ / "locks").c_str(), 1);
}

LinkRig::~LinkRig() { Stop(); }

std::string LinkRig::RootDir() const { return install_ / "inst"; }
std::string LinkRig::InboundDir() const { return RootDir() + "/Exch/Lnk/To_FP"; }
std::string LinkRig::AnswerDir() const { return RootDir() + "/Exch/Lnk/From_FP"; }

void LinkRig::Start(const std::string& osnovno, const std::string& tesorina) {
  // Makes a second Start() a restart. LINK.INI is rewritten each time, so extra lines given to an
  // earlier Start() do not carry over.
  Stop();
  WriteText(RootDir() + "/Appl/LINK.INI", "[Osnovno]\nTerminalNo=07\n" + osnovno + "\n[Tesorina]\n" + tesorina + "\n");
  line_ = std::make_unique<InterruptibleLine>(printer_.Device());
  line_->Open();
  auto scripted = std::make_unique<ScriptedOperator>();
  // Plain pointer taken before ownership moves into the presenter and on into the context; it is
  // valid only as long as context_ lives.
  operator_ = scripted.get();
  // The lambda reads the flag at each call, so RequestStop() takes effect while a command is
  // already running.
  auto presenter = std::make_unique<StoppableOperator>(
      std::move(scripted), [this] { return stopRequested_; }, std::chrono::milliseconds::zero());
  StoppableOperator* stoppable = presenter.get();
  context_ = std::make_unique<LinkContext>(MachineSettings(install_ / "kalvento.conf"), std::move(presenter), *line_);
  // Possible only now, because Terminate() belongs to the context, which had to take over the
  // presenter first.
  stoppable->Bind(context_->Terminate());
  connection_ = std::make_unique<TFormConnection>(database_.Settings());
  parts_ = std::make_unique<LinkParts>(*context_, *connection_, [this] { return stopRequested_; });
  // A test runs the passes one after the other: every pass tries again.
  parts_->work.SetRetryPause(std::chrono::milliseconds::zero());
  parts_->work.SetReceipt(std::make_unique<Bon>(parts_->services));
  // As the link's start-up does: the clock first, then the tax groups.
  FP().ProbePrinter();
  FP().TaxGroups = FP().GetTaxGroups();
}

// Drops the parts in reverse order of building, since the later ones hold references to the
// earlier. Clearing the stop flag keeps the next Start() from beginning already stopped. Calling
// it twice does no harm.
void LinkRig::Stop() {
  parts_.reset();
  connection_.reset();
  context_.reset();
  operator_ = nullptr;
  line_.reset();
  stopRequested_ = false;
}

std::optional<std::string> LinkRig::RecoverAtStart() {
  try {
    parts_->pass.StartupRecovery();
  } catch (const std::exception& failure) {
    // The shell shows it and goes on.
    context_->Important().ShowText(failure.what());
    return failure.what();
  }
  return std::nullopt;
}

std::optional<std::string> LinkRig::RunPass() {
  try {
    parts_->pass.Run();
  } catch (const std::exception& failure) {
    // Copies the text out, as the exception ends with this block. Unlike RecoverAtStart(), nothing
    // is shown to the operator.
    return failure.what();
  }
  return std::nullopt;
}

bool LinkRig::KilledBefore(int command, int occurrence, const std::function<void(LinkRig&)>& work) {
  constexpr int kKilled = 77;
  constexpr int kNotReached = 78;
  if (Running()) throw std::logic_error("KilledBefore: the link runs in this process");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      Start();
      // Set after Start(), so the requests made while starting are not counted.
      if (occurrence > 0) Line().BeforeCommand(command, occurrence, [] { std::_Exit(kKilled); });
      work(*this);
    } catch (...) {
    }
    // _Exit skips destructors, so the child's copy of the rig tears down nothing the parent still
    // uses.
    std::_Exit(occurrence > 0 ? kNotReached : kKilled);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that crashed on a signal or ended with another code gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == kKilled;
}

// Calls must alternate, true then false. Answers written before the block are kept in the parked
// folder and cannot be read until it is put back.
void LinkRig::BlockAnswers(bool blocked) {
  const std::string parked = RootDir() + "/Exch/Lnk/From_FP.parked";
  if (blocked) {
    std::filesystem::rename(AnswerDir(), parked);
    WriteText(AnswerDir(), "not a folder");
  } else {
    std::filesystem::remove(AnswerDir());
    std::filesystem::rename(parked, AnswerDir());
  }
}

void LinkRig::DropReceipt(const std::string& name, const std::vector<FileLine>& lines) const {
  DataPacket packet = TFormConvert::FieldList(FileKind::A);
  for (const FileLine& line : lines) {
    const std::size_t row = packet.AppendRow();
    // The order must match the packet's first five fields, which are filled by position. EndLine()
    // sets only the first and leaves the other four absent.
    const std::string values[] = {line.art_id, line.tax_id, line.plu_naziv, line.cena, line.kolicina};
    for (std::size_t field = 0; field < 5; ++field) {
      if (!values[field].empty()) packet.SetValue(row, field, values[field]);
    }
  }
  packet.SaveFile(InboundDir() + "/" + name);
}

void LinkRig::DropCommand(const std::string& name, const std::string& command) const {
  DataPacket packet = TFormConvert::FieldList(FileKind::C);
  const std::size_t row = packet.AppendRow();
  packet.SetValue(row, *packet.FieldIndex("KOMANDA"), command);
  packet.SaveFile(InboundDir() + "/" + name);
}

std::optional<std::string> LinkRig::Answer(const std::string& name) const {
  std::ifstream in(AnswerDir() + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  // Removes one line end only; an empty file gives an empty text, not nullopt.
  if (content.size() >= 2 && content.ends_with("\r\n")) content.resize(content.size() - 2);
  return CodePageToUtf8(content);
}

std::optional<std::uint64_t> LinkRig::AnswerWrite(const std::string& name) const {
  struct stat info {};
  if (::stat((AnswerDir() + "/" + name).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_ino);
}

std::vector<std::string> LinkRig::AnswerNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(AnswerDir())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string LinkRig::Scalar(const std::string& sql, const SqlParams& params) {
  SqlQuery query(*connection_);
  const auto row = query.SelectFirst(sql, params);
  if (!row) return "<none>";
  return row->IsNull(0) ? "<null>" : row->Text(0);
}

std::vector<SqlRow> LinkRig::Rows(const std::string& sql, const SqlParams& params) {
  SqlQuery query(*connection_);
  query.Open(sql, params);
  std::vector<SqlRow> rows;
  while (query.Next()) rows.push_back(query.Row());
  return rows;
}

// --- Journal against database ---------------------------------------------------

void ExpectJournalMatchesDatabase(LinkRig& rig) {
  EXPECT_EQ(rig.Scalar("select count(*) from curr_sales"), "0");
  EXPECT_EQ(rig.Scalar("select count(*) from curr_payments"), "0");
  EXPECT_EQ(rig.Scalar("select count(*) from curr_abc"), "0");

  const std::vector<sim::Json> receipts = rig.Printer().Printed("fiscal_receipt");
  // Receipts and payment rows are paired by position, so bon_id has to rise in printing order.
  const std::vector<SqlRow> payments = rig.Rows(
      "select bon_id, iznos, kusur, pay_1+pay_2+pay_3+pay_4+pay_5+pay_6, pay_1, pay_2, pay_3 "
      "from payments order by bon_id");
  // Stops here on a mismatch, because the loop indexes payments by the receipts' count.
  ASSERT_EQ(receipts.size(), payments.size()) << "receipts on the printer and payment rows";
  EXPECT_EQ(rig.Scalar("select count(*) from sales where bon_id not in (select bon_id from payments)"), "0");

  std::int64_t previous = 0;
  for (std::size_t i = 0; i < receipts.size(); ++i) {
    const sim::Json& receipt = receipts[i];
    const SqlRow& payment = payments[i];
    const std::string bon = payment.Text(0);
    SCOPED_TRACE("receipt " + std::to_string(i + 1) + ", bon_id " + bon);
    // Strictly rising from 0, so a repeated number such as 1, 1 fails at the second row.
    EXPECT_GT(payment.Int(0), previous) << "one payment row per receipt number";
    previous = payment.Int(0);
    EXPECT_EQ(payment.Text(1), receipt.at("total").get<std::string>());
    EXPECT_EQ(payment.Text(2), receipt.at("change").get<std::string>());
    EXPECT_EQ(payment.Text(3), receipt.at("paid").get<std::string>());
    // Each kind as the printer took it: kind 1 "P" in pay_1, 2 "D" in pay_2, 3 "C" in pay_3.
    std::map<std::string, Currency> byKind;
    for (const sim::Json& paid : receipt.at("payments")) {
      // Adds up payments of one kind: two of 30.00 and 20.00 in "C" must appear as 50.00 in pay_3.
      byKind[paid.at("kind").get<std::string>()] += *Currency::Parse(paid.at("amount").get<std::string>());
    }
    EXPECT_EQ(payment.Money(4).Format(2), byKind["P"].Format(2)) << "paid in kind 1 (P)";
    EXPECT_EQ(payment.Money(5).Format(2), byKind["D"].Format(2)) << "paid in kind 2 (D)";
    EXPECT_EQ(payment.Money(6).Format(2), byKind["C"].Format(2)) << "paid in kind 3 (C)";

    // A multiset ignores order but keeps duplicates: two equal sales of 45.00 need two rows.
    std::multiset<std::pair<std::string, std::string>> sold;
    std::size_t cancelledOnPrinter = 0;
    for (const sim::Json& line : receipt.at("lines")) {
      if (line.at("cancelled").get<bool>()) {
        ++cancelledOnPrinter;
      } else {
        sold.emplace(line.at("qty").get<std::string>(), line.at("amount").get<std::string>());
      }
    }
    std::multiset<std::pair<std::string, std::string>> recorded;
    std::size_t cancelledInDatabase = 0;
    for (const SqlRow& sale :
         rig.Rows("select kolicina, iznos, ind_storno from sales where bon_id = ?", {std::string(bon)})) {
      if (sale.Text(2) == "D") {
        ++cancelledInDatabase;
      } else {
        EXPECT_EQ(sale.Text(2), "N");
        recorded.emplace(sale.Text(0), sale.Text(1));
      }
    }
    EXPECT_EQ(recorded, sold) << "sales standing on the printer and rows marked N";
    EXPECT_LE(cancelledInDatabase, cancelledOnPrinter);
  }
}

void ExpectEachReceiptOnce(LinkRig& rig, const std::vector<SentReceipt>& files) {
  const std::vector<sim::Json> receipts = rig.Printer().Printed("fiscal_receipt");
  for (const SentReceipt& sent : files) {
    SCOPED_TRACE(sent.file);
    const auto ok = rig.Answer(AnswerName(sent.file, true));
    const auto err = rig.Answer(AnswerName(sent.file, false));
    EXPECT_NE(ok.has_value(), err.has_value())
        << "answered exactly one way: .ok " << ok.value_or("<none>") << ", .err " << err.value_or("<none>");
    std::vector<std::string> standingTotals;
    for (const sim::Json& receipt : receipts) {
      // One flag per receipt, so ABC_1 with both Hleb and Mleko on one receipt adds a single
      // total. A receipt whose matching lines are all cancelled adds none.
      bool standing = false;
      for (const sim::Json& line : receipt.at("lines")) {
        const std::string name = line.at("name").get<std::string>();
        if (!line.at("cancelled").get<bool>() &&
            std::find(sent.articles.begin(), sent.articles.end(), name) != sent.articles.end()) {
          standing = true;
        }
      }
      if (standing) standingTotals.push_back(receipt.at("total").get<std::string>());
    }
    EXPECT_LE(standingTotals.size(), 1u) << "printed more than once";
    if (ok) {
      // Must be an ASSERT, as front() needs an element; a failure also ends the check of the
      // remaining files.
      ASSERT_EQ(standingTotals.size(), 1u) << "answered .ok, printed never";
      EXPECT_EQ(*ok, standingTotals.front());
    }
    if (err) {
      EXPECT_TRUE(standingTotals.empty()) << "answered .err, but printed: " << *err;
    }
  }
  EXPECT_EQ(rig.Scalar("select count(*) from owed_answers"), "0");
  ExpectJournalMatchesDatabase(rig);
}

}  // namespace kalvento::testing
