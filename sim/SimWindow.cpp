/*
 * Builds a window of two display labels above a read-only tape and keeps it current from a timer.
 * Each timeout takes one snapshot from the PrinterView, sets both labels anew and appends the new
 * tape lines.
 */
#include "SimWindow.h"

#include <QFontDatabase>
#include <QVBoxLayout>
#include <chrono>

namespace kalvento::sim {
namespace {

constexpr std::chrono::milliseconds kRefreshInterval{100};
// The tape keeps this many lines; older ones scroll away.
constexpr int kTapeLines = 5000;

}  // namespace

SimWindow::SimWindow(PrinterView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setWindowTitle("FP-550 (simulator)");
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  auto* layout = new QVBoxLayout(this);
  auto* display = new QWidget(this);
  display->setStyleSheet("background-color: black; color: #40ff40;");
  auto* displayLayout = new QVBoxLayout(display);
  upper_ = new QLabel(display);
  lower_ = new QLabel(display);
  for (QLabel* line : {upper_, lower_}) {
    line->setFont(mono);
    // Room for 20 wide characters is kept even while the text is empty, so the display does not
    // collapse.
    line->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(20, 'W')));
    displayLayout->addWidget(line);
  }
  layout->addWidget(display);

  tape_ = new QPlainTextEdit(this);
  tape_->setReadOnly(true);
  tape_->setFont(mono);
  tape_->setMaximumBlockCount(kTapeLines);
  tape_->setMinimumSize(QFontMetrics(mono).horizontalAdvance(QString(34, 'W')), 400);
  layout->addWidget(tape_);

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_->start(kRefreshInterval);
}

void SimWindow::Refresh() {
  // Take() hands each tape line out once, so every line of this snapshot must reach the tape here
  // or it is lost.
  const PrinterView::Snapshot now = view_.Take();
  upper_->setText(QString::fromStdString(now.upper));
  lower_->setText(QString::fromStdString(now.lower));
  for (const std::string& line : now.newTapeLines) tape_->appendPlainText(QString::fromStdString(line));
}

}  // namespace kalvento::sim
