// The receipt handler of the work form: from a receipt file to one fiscal
// receipt, the sales tables and the answer.
#include "P30_lnkwork.h"

#include <QCoreApplication>
#include <map>
#include <optional>

#include "IgnoringFailure.h"
#include "P00_util.h"
#include "P31_bon.h"
#include "ReceiptFile.h"

namespace kalvento {
namespace {

constexpr int kPrinterLostMessage = 1;
constexpr int kDisplayCableMessage = 2;
constexpr int kReceiptHeaderLine = 9;

// A lost printer is noticed once the events it queued (the request to end
// the program among them) have been seen.
void ProcessPendingEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

// Ends the reads a receipt carried (Bon::BeginReceiptReads) when its
// handling ends, however it ends.
class ReceiptReadsEnd {
 public:
  explicit ReceiptReadsEnd(Bon& bon) : bon_(bon) {}
  ~ReceiptReadsEnd() { bon_.EndReceiptReads(); }
  ReceiptReadsEnd(const ReceiptReadsEnd&) = delete;
  ReceiptReadsEnd& operator=(const ReceiptReadsEnd&) = delete;

 private:
  Bon& bon_;
};

}  // namespace

TFormLnkWork::TFormLnkWork(const AnswerWriter& answers) : answers_(answers) {}

TFormLnkWork::~TFormLnkWork() = default;

void TFormLnkWork::SetReceipt(std::unique_ptr<Bon> receipt) {
  receipt_ = std::move(receipt);
  if (receipt_) {
    receipt_->SetAnswerWriter([this](const OwedAnswer& answer) { WriteAnswer(answer.file, answer.text, answer.ok); });
  }
}

Bon& TFormLnkWork::Receipt() {
  if (!receipt_) throw LinkError("Racun nije pripremljen (nema objekta racuna)");
  return *receipt_;
}

void TFormLnkWork::HandleReceiptFile(const std::string& file, const std::string& source) {
  Bon& bon = Receipt();
  const ReceiptReadsEnd readsEnd(bon);
  const ReceiptServices& services = bon.Services();
  const std::string path = ReceiptFilePath(services.Settings.GetToFPDir(), file, source);
  // Once curr_abc holds the file, its answer goes through the database.
  bool inLines = file.empty();
  // The file's lines, inserted and not yet committed; outlives the job that
  // commits them.
  std::optional<Transaction> lines;
  try {
    FinishEarlierReceipt(file);
    if (!inLines) {
      // The file's verdict comes first, before anything is sent.
      ReceiptPacketLines packet = ReadReceiptPacket(services.Messages, path, file);
      // The display clear sends nothing the lines decide: their inserts,
      // their commit's forced writes and the file's removal run while it is
      // on the line. One commit for the whole file: a file half in curr_abc
      // would be printed as a shorter receipt. Only then are they in
      // curr_abc (a stop before it finds the claimed file and no lines: the
      // next start loads it); a failed insert or commit is answered as a
      // file never loaded.
      services.Port.RunDuringNextRead(
          [&lines, &inLines, &path, &connection = services.Connection, packet = std::move(packet)] {
            lines.emplace(connection);
            InsertPacketLines(connection, packet);
            CommitAndRelease(lines);
            inLines = true;
            DeleteFileNamed(path);
          });
    }
    try {
      services.FP.ClearDisplay();
    } catch (const std::exception&) {
      // Lines committed meet the clear's failure as they did when they were
      // committed before it; lines whose commit failed are a file never
      // loaded.
      services.Port.FinishDeferredWork();
      throw;
    }
    services.Port.FinishDeferredWork();
    // No command before the cashier's needs the lines' structure and
    // trailer: they are read while the display check (62) is on the line.
    services.Port.RunDuringNextRead([this] { ReadLinesToPrint(); });
    if (!services.FP.IsDisplayConnected()) {
      // The cable's failure is the one told, as when nothing was read yet.
      IgnoringFailure([&] { services.Port.FinishDeferredWork(); });
      services.Terminate.Request();
      throw LinkError(services.Messages.GetMsg(kDisplayCableMessage));
    }
    services.Port.FinishDeferredWork();
    PrepareReceipt();
    PrintReceipt();
  } catch (const std::exception& failure) {
    // Lines never committed are rolled back before anything else reads or
    // writes the database.
    lines.reset();
    ProcessPendingEvents();
    if (!inLines) {
      // Never in curr_abc: nothing else will answer it. Not printed; the
      // producer may send it again.
      DeleteFileNamed(path);
      WriteAnswer(file, failure.what(), false);
    }
    if (services.Terminate.Requested()) {
      // The lines stay in curr_abc: the next start finishes the receipt.
      WriteAnswer("Comm.err", failure.what(), false);
      return;
    }
    if (inLines) {
      // Answered ".err" once the lines leave curr_abc together with the
      // answer owed (an opened receipt's end may have recorded its answer
      // already). While the printer may still hold the receipt, or the
      // database refuses, the receipt is finished and answered later.
      bon.Refuse(failure.what());
    }
    WriteOwedAnswers();
    return;
  }
  AnswerPrintedReceipt();
}

void TFormLnkWork::AnswerPrintedReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  // The receipt is printed and its ".ok" with the total recorded. The
  // printer is asked once more so that a printer gone quiet after the close
  // still ends the link, after the answer.
  std::string printerLost;
  try {
    bon.Total();
  } catch (const std::exception& failure) {
    services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + failure.what());
    ProcessPendingEvents();
    if (services.Terminate.Requested()) printerLost = failure.what();
  }
  // The archive ran while that read was on the line (Bon::CloseReceipt), or
  // runs here; it handles its own failures.
  services.Port.FinishDeferredWork();
  if (services.Settings.SaljiRacunUvek()) {
    try {
      services.Zets.ExportReceipt(bon.ReceiptNo);
    } catch (const std::exception& failure) {
      services.LinkLog.Write(std::to_string(bon.ReceiptNo) + " " + failure.what());
    }
  }
  // A printed receipt's answer is written already, unless it had to be owed.
  if (bon.AnswersMayBeOwed()) WriteOwedAnswers();
  if (!printerLost.empty()) WriteAnswer("Comm.err", printerLost, false);
}

void TFormLnkWork::LoadReceiptFile(const std::string& file, const std::string& source) {
  const ReceiptServices& services = Receipt().Services();
  LoadReceiptLines(services.Connection, services.Messages, services.Settings.GetToFPDir(), file, source);
}

void TFormLnkWork::ReadLinesToPrint() {
  Bon& bon = Receipt();
  // What the receipt reads of its lines, read once here and carried to its
  // end; its day and articles are carried from their first read.
  bon.BeginReceiptReads();
  std::vector<SqlRow> lines = ReadReceiptLines(bon.Services().Connection);
  CheckReceiptStructure(lines, bon.Services().Messages);
  bon.ReadTrailer(lines);
  bon.CarryLines(std::move(lines));
}

void TFormLnkWork::PrepareReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  services.FP.SetOperatorName(bon.UserName);
  services.FP.SetHeaderLine(kReceiptHeaderLine, bon.HeaderText);

  // The printer sells an article at the one price programmed for it: one
  // article at two prices in a receipt would be sold at the last of them.
  std::map<std::string, Currency> prices;
  // The new articles one after another: one commit between two of them.
  ArticleChangeSeries newArticles(services.Connection);
  bon.ReadArticles(bon.SaleLines());
  try {
    for (const SqlRow& row : bon.SaleLines()) {
      try {
        bon.CurrentItem = std::make_unique<SaleItem>(bon, row);
        const auto [price, first] = prices.emplace(bon.CurrentItem->art_id, bon.CurrentItem->cena);
        if (!first && price->second != bon.CurrentItem->cena) {
          throw LinkError("Artikal " + bon.CurrentItem->art_id + " je vec na racunu po ceni " +
                          price->second.Format(2) + ", ne moze i po ceni " + bon.CurrentItem->cena.Format(2));
        }
        if (bon.CurrentItem->plu_id > 0) {
          // A price change is another command to the printer: the series'
          // last row commits before it.
          newArticles.End();
          bon.CurrentItem->UpdatePrice();
        } else {
          bon.CurrentItem->ProgramNew(newArticles);
        }
        // Its sale and cancellation need not look the article up again.
        bon.RememberPlu(bon.CurrentItem->art_id, bon.CurrentItem->plu_id);
        bon.CurrentItem.reset();
      } catch (const std::exception& failure) {
        bon.CurrentItem.reset();
        throw LinkError("Red " + row.Text("seq") + " : " + failure.what());
      }
    }
    newArticles.End();
  } catch (const std::exception&) {
    // An article the printer took keeps its arts row, whatever failed after it.
    IgnoringFailure([&] { newArticles.End(); });
    throw;
  }
}

void TFormLnkWork::PrintReceipt() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  // The mark "S" and the rows of the sales commit together, before the
  // first payment: from then on (state 4, or closed) the receipt stands and
  // is archived from its rows. Stopped before that commit, the next start
  // finds mark "0" on an open receipt, cancels it and prints the file again,
  // as it would after any stop before the payment. On a failure the mark and
  // the rows of the sales made are committed before the receipt is ended.
  std::optional<Transaction> sales;
  // The sales' rows wait for the last sale: nothing sent before the
  // payment reads them, so they are written, and committed, while the
  // status read is on the line; a cancellation's look-up of its sale writes
  // those waiting first.
  SaleRowsToWrite saleRows;
  const auto commitSales = [&sales, &saleRows] {
    saleRows.WriteAll();
    CommitAndRelease(sales);
  };
  try {
    bon.OpenReceipt();
    sales.emplace(services.Connection);
    SqlQuery(services.Connection).Exec("update curr_abc set tax_id = 'S' where seq = 0");
    for (const SqlRow& row : bon.SaleLines()) {
      bon.CurrentItem = std::make_unique<SaleItem>(bon, row);
      if (bon.CurrentItem->kolicina > Currency()) {
        bon.CurrentItem->Sell(saleRows);
        bon.CurrentItem.reset();
      } else {
        const std::string artId = bon.CurrentItem->art_id;
        const Currency quantity = bon.CurrentItem->kolicina;
        bon.CurrentItem.reset();
        saleRows.WriteAll();
        bon.CurrentItem = std::make_unique<SaleItem>(bon, artId, quantity);
        bon.CurrentItem->Storno();
        bon.CurrentItem.reset();
      }
    }
    // Nothing before the payment depends on the rows and their commit:
    // their statements and forced writes run while the status read is on
    // the line, and they are done (or their failure thrown) before anything
    // else happens.
    services.Port.RunDuringNextRead(commitSales);
    IgnoringFailure([&] { services.FP.ReadStatus(); });
    services.Port.FinishDeferredWork();
    PayAll();
    bon.CloseReceipt(ReceiptEnd::Printed(), true);
  } catch (const std::exception& failure) {
    bon.CurrentItem.reset();
    bon.CurrentPayment.reset();
    // The commit may still wait on the port (it works on `sales`). The
    // rows of the sales the printer made go in as far as they can, and the
    // mark with them; a row that failed is left out, as it was when each
    // was written right after its sale.
    IgnoringFailure([&] { services.Port.FinishDeferredWork(); });
    while (!saleRows.Empty()) IgnoringFailure([&] { saleRows.WriteAll(); });
    IgnoringFailure(commitSales);
    ProcessPendingEvents();
    if (services.Terminate.Requested()) throw LinkError(services.Messages.GetMsg(kPrinterLostMessage));
    CancelOpenReceipt(failure.what());
    throw LinkError(failure.what());
  }
}

void TFormLnkWork::CancelOpenReceipt(const std::string& failure) {
  Bon* bon = receipt_.get();
  if (bon == nullptr) return;
  IgnoringFailure([&] { bon->Services().FP.CloseNonFiscalReceipt(); });
  IgnoringFailure([&] { bon->Finish(failure.empty() ? std::nullopt : std::optional<std::string>(failure)); });
}

void TFormLnkWork::PayAll() {
  Bon& bon = Receipt();
  const ReceiptServices& services = bon.Services();
  const Currency total = bon.Total();
  const std::vector<PlannedPayment> plan = PlanPayments(total, bon.Payments);
  for (std::size_t step = 0; step < plan.size(); ++step) {
    try {
      bon.CurrentPayment = std::make_unique<PayItem>(bon, plan[step].amount, plan[step].kind);
      bon.CurrentPayment->Pay(total);
      bon.CurrentPayment.reset();
    } catch (const std::exception&) {
      const bool accepted = bon.CurrentPayment && bon.CurrentPayment->Accepted();
      bon.CurrentPayment.reset();
      // Taken by the printer and not recorded, or the printer lost: the
      // receipt's end settles it from the printer's figures. Never paid
      // again on a guess.
      if (accepted || services.Terminate.Requested() || !plan[step].fileAmount) throw;
      // The printer would not take the file's amount: what is still due, as
      // the printer itself tells it, is paid in cash instead, and the
      // receipt still goes through.
      bon.PayRestInCash();
      return;
    }
  }
}

}  // namespace kalvento
