// fp550-cmd: sends one command to the FP-550 through the system's own printer
// exchange and shows what came back: the result code and its text, the reply
// and every status bit that is set, by name.
//
//   fp550-cmd [--port COMn | --device PATH] CMD [DATA]
//
// DATA is UTF-8 and goes out in the machine's ANSI code page (CP1250 unless the
// machine settings say otherwise); "\xHH" puts a raw byte (a tax letter such as
// \xC0), "\\" a backslash. Exit status: the result code (0 on success, 1..100
// as the printer layer reports it), 120 for a usage error, 121 when the port
// cannot be used. A clock read (62) goes first, so that the command is never
// taken for a repetition of the last command of an earlier run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CodePage.h"
#include "MachineSettings.h"
#include "P00_fpcommand.h"
#include "StatusNames.h"
#include "TtySerialLine.h"

namespace {

constexpr int kUsageExit = 120;
constexpr int kPortExit = 121;

constexpr const char* kUsage =
    "usage: fp550-cmd [--port COMn | --device PATH] CMD [DATA]\n"
    "  --port COMn    the port as the settings name it (default COM1; [Ports] of the\n"
    "                 machine settings, else /dev/ttyS(n-1))\n"
    "  --device PATH  a device path instead (a tty or the simulator's link)\n"
    "  CMD            command number 32..127\n"
    "  DATA           UTF-8 text, sent in the ANSI code page; \\xHH is a raw byte\n"
    "exit status: the result code (0 success), 120 usage, 121 port unusable\n";

[[noreturn]] void Usage(const std::string& message) {
  std::fprintf(stderr, "fp550-cmd: %s\n%s", message.c_str(), kUsage);
  std::exit(kUsageExit);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 with \xHH escapes → printer bytes.
std::string PrinterData(const std::string& text, const std::string& codePage) {
  std::string out;
  std::string plain;
  auto flush = [&] {
    out += kalvento::Utf8ToCodePage(plain, codePage);
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      plain += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      flush();
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  flush();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string port = "COM1";
  std::string device;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args[i] == "--port" || args[i] == "--device") {
      if (i + 1 >= args.size()) Usage(args[i] + " needs a value");
      (args[i] == "--port" ? port : device) = args[i + 1];
      ++i;
      continue;
    }
    rest.push_back(args[i]);
  }
  if (rest.empty() || rest.size() > 2) Usage("CMD and at most one DATA expected");
  char* end = nullptr;
  const long command = std::strtol(rest[0].c_str(), &end, 10);
  if (rest[0].empty() || *end != '\0') Usage("CMD must be a number, not \"" + rest[0] + "\"");

  const kalvento::MachineSettings settings;
  if (device.empty()) {
    device = settings.PortDevice(port);
    if (device.empty()) Usage("\"" + port + "\" is not a port name of the form COMn");
  }
  const std::string codePage = settings.AnsiCodePage();
  const std::string data = rest.size() > 1 ? PrinterData(rest[1], codePage) : std::string();

  kalvento::TtySerialLine line(device);
  kalvento::PrinterPort printerPort(line);
  kalvento::FPCommand00 record(printerPort);
  try {
    // Every process starts its sequence numbers at 0x20, and the printer
    // answers a request with the same sequence and command as the previous
    // one from its memory, without doing it. A clock read first moves this
    // run's command to a sequence number the printer has not just seen.
    record.Execute(62, {});
    record.Execute(static_cast<int>(command), data);
  } catch (const kalvento::SerialPortError& e) {
    std::fprintf(stderr, "fp550-cmd: %s\n", e.what());
    return kPortExit;
  }

  std::printf("Command: %d  Data: \"%s\"  Device: %s\n", record.Command,
              kalvento::CodePageToUtf8(record.Data, codePage).c_str(), device.c_str());
  std::printf("Result: %d\n", record.Error);
  if (record.Error != 0) std::printf("%s\n", record.ErrorText().c_str());
  std::printf("Reply: %s\n", kalvento::CodePageToUtf8(record.Reply, codePage).c_str());
  std::printf("Status: %02X %02X %02X %02X %02X %02X\n", record.Status[0], record.Status[1], record.Status[2],
              record.Status[3], record.Status[4], record.Status[5]);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      if (record.StatusBit(i, j))
        std::printf("  [%s] bit %d: %s\n", kalvento::StatusByteCaption(i), j, kalvento::StatusBitName(i, j));
  return record.Error;
}
