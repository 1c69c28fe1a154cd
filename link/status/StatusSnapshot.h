// StatusSnapshot: what a running link tells about itself, as plain data.
//
// LinkStatus fills it, StatusJson turns it into the status file's JSON and
// back and into text for a person. Times are local "yyyy-mm-dd hh:nn:ss"
// stamps for people, with seconds since 1970 beside those another process
// must compare (the stuck check of Brovinta --status). An empty text means
// "not known yet".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Currency.h"

namespace kalvento {

// The states of the link, as the status shows them.
namespace link_state {
inline constexpr const char* kStarting = "starting";
inline constexpr const char* kIdle = "idle";
inline constexpr const char* kWorkingOn = "working on ";  // + the file's name
inline constexpr const char* kWaitingForPaper = "waiting for paper";
inline constexpr const char* kPrinterLost = "printer lost";
inline constexpr const char* kWaitingForPort = "waiting for port";
inline constexpr const char* kStopping = "stopping";
}  // namespace link_state

struct StatusSnapshot {
  struct Printer {
    std::string port;                     // LINK.INI [Portovi] FP, e.g. "COM1"
    std::string device;                   // the device it stands for
    std::string statusBytes;              // twelve hex digits of the last reply
    std::vector<std::string> statusBits;  // names of the bits set in them
    std::string receipt;                  // "none", "fiscal receipt open", "non-fiscal receipt open"
    std::string fiscalised;               // "yes", "no"
    std::string firmware;                 // "firmware,checksum" as the printer gave it
    std::string lastCommand;              // time of the last command's outcome
  };
  struct Queue {
    std::string folder;                 // the inbound folder
    int waiting = 0;                    // files of the four kinds not yet taken up
    std::map<std::string, int> byKind;  // "ABC_", "ART-", "TXT_", "CMD_" -> count
    std::int64_t oldestAgeSeconds = 0;  // of the oldest waiting file, when written
  };
  struct Receipt {
    std::string file;
    std::string number;        // the printer's receipt number (every receipt)
    std::string fiscalNumber;  // its fiscal receipt number
    std::string total;         // the ".ok" answer
    std::string answer;        // "ok" or "err: " + the answer's text
    std::string time;
    std::int64_t epoch = 0;  // the same moment in seconds since 1970; 0 for none yet
  };
  struct Failure {
    std::string text;
    std::string time;
  };
  // The day close the link made last, and whether its books agreed.
  struct DayClose {
    std::string zetId;       // "000041"; empty when no day was closed yet
    std::string closedAt;    // its closing time, by the printer's clock
    std::string books;       // "agree" or "differ"
    std::string summary;     // "day 000041 closed: books agree" (or "... books differ")
    std::string note;        // what differed, in the link's words; empty when they agree
    bool attention = false;  // a difference no operator has acknowledged yet
  };
  struct Counters {
    long long receipts = 0;  // receipts answered ".ok"
    long long errors = 0;    // requests answered ".err" (and "Comm.err")
    long long commands = 0;  // printer commands
    long long retries = 0;   // frames sent again within a command
    // Requests answered ".err" by kind: "receipt", "article", "text",
    // "command", "other" (see RequestKindOf).
    std::map<std::string, long long> errorsByKind;
  };
  // What one printer command number has cost since start.
  struct CommandCounters {
    long long sent = 0;                 // commands run
    long long retries = 0;              // frames sent again
    long long refusals = 0;             // frames the printer refused with 0x15
    std::map<int, long long> failures;  // result code (1..8, 97..100) -> commands that ended with it
  };
  // The open fiscal day, as far as the link knows it.
  struct Day {
    bool known = false;      // false until the shell has read the day's figures
    long long receipts = 0;  // receipts of the open day answered ".ok"
    Currency total;          // the sum of their totals
  };

  std::string version;
  long long pid = 0;
  std::string started;
  std::int64_t startedEpoch = 0;
  std::string state = link_state::kStarting;
  std::string file;  // the request under way (also while waiting for paper), or empty
  std::string stateSince;
  std::int64_t stateSinceEpoch = 0;
  std::string written;
  std::int64_t writtenEpoch = 0;
  Printer printer;
  Queue queue;
  Receipt lastReceipt;
  Failure lastError;
  DayClose lastDayClose;
  Counters counters;
  // The rest is kept for the metrics and the event hook, and is not part of
  // the status file.
  std::map<int, CommandCounters> commands;  // by command number
  Day day;
  std::int64_t lastPrintedEpoch = 0;  // the last receipt answered ".ok"; 0 for none yet
  bool ended = false;                 // the last status of a link that ends
};

// The kind of a request file by its name's first four characters, in any
// letter case: "receipt" (ABC_), "article" (ART-), "text" (TXT_), "command"
// (CMD_), else "other" (Comm.err answers, names of no kind).
std::string RequestKindOf(const std::string& file);

}  // namespace kalvento
