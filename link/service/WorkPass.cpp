#include "WorkPass.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "P00_util.h"
#include "P31_bon.h"

namespace kalvento {
namespace {

// Renames without replacing an existing file (renameat2 RENAME_NOREPLACE).
bool RenameNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

WorkPass::WorkPass(const Parts& parts, std::function<bool()> stopRequested, WriteActivity::Method strongest)
    : parts_(parts), stopRequested_(std::move(stopRequested)), activity_(strongest) {}

std::string WorkPass::Inbound() const { return parts_.settings.GetToFPDir(); }

void WorkPass::Run() {
  // Amounts are always read and written with "." and no thousands separator
  // here, whatever the locale: nothing to set before the pass.
  // What an earlier receipt left (an answer owed, a receipt the printer or
  // the database would not let finish) is taken up again first.
  parts_.work.FinishUnfinishedReceipt();
  const std::string in = Inbound();
  const std::vector<std::string> entries = ScanInbound(in, activity_);
  for (const std::string& entry : entries) {
    if (parts_.terminate.Requested() || (stopRequested_ && stopRequested_())) return;
    const std::string name = KindPrefix(entry).empty() ? entry.substr(1) : entry;
    const std::string prefix = KindPrefix(name);
    const std::string packet = PacketName(name);

    if (!HasPacketExtension(name)) {
      try {
        parts_.convert.ConvertToMlx(in + "/" + name);
      } catch (const std::exception& failure) {
        DeleteFileNamed(in + "/" + name);
        DeleteFileNamed(in + "/" + packet);
        parts_.work.WriteAnswer(name, failure.what(), false);
        return;
      }
      if (!DeleteFileNamed(in + "/" + name)) {
        // Converted again from the incoming file in a later pass.
        DeleteFileNamed(in + "/" + packet);
        continue;
      }
    } else if (::access((in + "/" + name).c_str(), F_OK) != 0 || !NormalisePacketName(name, packet)) {
      // Gone since the scan (taken with the file it was converted from), or
      // its ".mlx" name is still taken: nothing to hand over now.
      continue;
    }
    Dispatch(prefix, packet);
  }
}

bool WorkPass::NormalisePacketName(const std::string& name, const std::string& packet) const {
  if (name == packet) return true;
  const std::string in = Inbound();
  return RenameNoReplace(in + "/" + name, in + "/" + packet);
}

void WorkPass::Dispatch(const std::string& prefix, const std::string& packet) {
  ++filesHandled_;
  if (prefix == "ABC_") {
    parts_.work.HandleReceiptFile(packet);
    parts_.commonLink.CheckFiscalized(false);
  } else if (prefix == "ART-") {
    parts_.handlers.HandleArticleFile(packet);
  } else if (prefix == "TXT_") {
    parts_.handlers.HandleTextFile(packet);
  } else if (prefix == "CMD_") {
    parts_.handlers.HandleCommandFile(packet);
  }
}

std::vector<std::string> WorkPass::WaitingPackets(const std::string& prefix) {
  std::vector<std::string> names;
  std::vector<std::string> incoming;
  const std::string in = Inbound();
  DIR* dir = ::opendir(in.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || KindPrefix(name) != prefix) continue;
    if (!HasPacketExtension(name)) {
      incoming.push_back(PacketName(name));
      continue;
    }
    struct stat info {};
    const std::string path = in + "/" + name;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (activity_.BeingWritten(path)) continue;  // new work, not an unfinished one
    names.push_back(name);
  }
  ::closedir(dir);
  // A packet beside the file it was converted from is a conversion the stop
  // cut short: the pass converts that file again, so the packet must not be
  // taken as well (the sale would be printed twice).
  std::erase_if(names, [&](const std::string& name) {
    if (std::find(incoming.begin(), incoming.end(), PacketName(name)) == incoming.end()) return false;
    DeleteFileNamed(in + "/" + name);
    return true;
  });
  return names;
}

void WorkPass::StartupRecovery() {
  const std::string in = Inbound();
  // An unfinished non-fiscal text is not printed after a restart.
  for (const std::string& text : WaitingPackets("TXT_")) DeleteFileNamed(in + "/" + text);
  try {
    parts_.fp.CloseNonFiscalReceipt();
  } catch (const std::exception&) {
    // None was open.
  }

  const std::vector<std::string> receipts = WaitingPackets("ABC_");
  if (receipts.size() == 1) {
    TakeWaitingReceipt(receipts.front());
  } else {
    // None of several can be told to be the interrupted one: none is printed.
    for (const std::string& receipt : receipts) DeleteFileNamed(in + "/" + receipt);
  }

  // The receipt the stop interrupted is finished, the answers owed are
  // written, and lines left unprinted are printed from the beginning.
  parts_.work.RecoverReceipt();
}

void WorkPass::TakeWaitingReceipt(const std::string& found) {
  const std::string packet = PacketName(found);
  const std::string file = NormalisePacketName(found, packet) ? packet : found;
  Bon& bon = parts_.work.Receipt();
  try {
    if (!bon.LinesEmpty()) {
      bon.LoadFileNameFromLines();
      // Loaded just before the stop, not yet deleted: curr_abc has it.
      if (bon.ReceiptFile == file) DeleteFileNamed(Inbound() + "/" + file);
      // Otherwise the receipt in curr_abc is finished first, and the waiting
      // file is new work for the first pass.
      return;
    }
    parts_.work.LoadReceiptFile(file);
  } catch (const std::exception& failure) {
    // The file is gone by now (loading deletes it): its producer hears why.
    DeleteFileNamed(Inbound() + "/" + file);
    parts_.linkLog.Write(file + " " + failure.what());
    parts_.work.WriteAnswer(file, failure.what(), false);
  }
}

}  // namespace kalvento
