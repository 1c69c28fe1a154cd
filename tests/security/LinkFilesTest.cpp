// The link, run by the operator (the tray link) or by its service account,
// writes the clean database's copy and its logs in folders the whole group
// may write: a member who plants links (or FIFOs) under those names must not
// get it to write anything but its own files, nor to hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "Clock.h"
#include "DatabaseFixture.h"
#include "P00_connection.h"
#include "P00_fpcommand.h"
#include "P00_log.h"
#include "PrinterTrace.h"
#include "ShopFixture.h"
#include "TtySerialLine.h"

namespace kalvento::security_test {
namespace {

class LinkFilesTest : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(shop_->Conf(), std::ios::app) << "[Printer]\nTrace=1\n";
  }
};

TEST_F(LinkFilesTest, TheLinkWritesNoFileThroughALinkOrFifoPlantedUnderTheNamesItWrites) {
  const ShopTree& shop = *shop_;
  const FixedClock clock(LocalTime{2024, 5, 6, 7, 8, 9, 0});
  // The clean database where the operator may read it (the build tree may
  // lie below a folder other accounts cannot enter, such as /root).
  const std::string clean = shop.Path("clean.fdb");
  std::filesystem::copy_file(testing::CleanDatabasePath(), clean, std::filesystem::copy_options::overwrite_existing);
  ::chmod(clean.c_str(), 0644);
  const auto log = [&](const std::string& name) {
    return [&shop, &clock, name] {
      Log file(clock);
      file.FileName = shop.Path("Logs/" + name);
      file.Write("linija");
    };
  };
  const struct {
    const char* what;
    std::vector<std::string> links;  // planted, each to the operator's .profile
    std::vector<std::string> fifos;
    std::string written;    // what the writer makes: a plain file afterwards
    std::string firstLine;  // its first line starts so ("" for the database)
    std::function<void()> write;
  } kWriters[] = {
      {"the clean database's copy",
       {"DataBase/.Brovinta.fdb.copying", "DataBase/.Brovinta.fdb.tmp"},
       {},
       "DataBase/Brovinta.fdb",
       "",
       [&] {
         if (!CopyCleanDatabaseIfMissing(shop.Path("DataBase/Brovinta.fdb"), clean)) {
           throw std::runtime_error("not copied");
         }
       }},
      {"the link log",
       {"Logs/LINK_log.txt"},
       {},
       "Logs/LINK_log.txt",
       "2024-05-06 07:08:09 Dnevnik " + shop.Path("Logs/LINK_log.txt") + " je bio simbolicka veza",
       log("LINK_log.txt")},
      {"the printer log behind a FIFO",
       {},
       {"Logs/FP550_log.txt"},
       "Logs/FP550_log.txt",
       "2024-05-06 07:08:09 Dnevnik " + shop.Path("Logs/FP550_log.txt") + " je bio FIFO",
       log("FP550_log.txt")},
      {"the printer trace",
       {"Logs/FP550_trace.txt"},
       {},
       "Logs/FP550_trace.txt",
       "2024-05-06 07:08:09 Trag " + shop.Path("Logs/FP550_trace.txt") + " je bio simbolicka veza",
       [&] {
         PrinterTrace trace(shop.Machine(), shop.Path("Logs/FP550_trace.txt"), clock);
         TtySerialLine line;  // never opened: the trace only reads the record
         PrinterPort port(line);
         const FPCommand00 record(port, clock);
         trace.Exchanged(record, std::chrono::milliseconds(5));
       }},
  };
  for (const auto& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    for (const std::string& link : writer.links) shop.Plant(link, shop.OperatorFile(".profile"));
    for (const std::string& fifo : writer.fifos) shop.PlantFifo(fifo);
    EXPECT_EQ(GroupMembers::RunAs(accounts_->Operator(),
                                  [&] {
                                    writer.write();
                                    return 0;
                                  }),
              0);
    shop.ExpectVictimsUntouched();
    struct stat info {};
    ASSERT_EQ(::lstat(shop.Path(writer.written).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0660u) << "the group's, whatever the writer's umask";
    if (!writer.firstLine.empty()) {
      const std::string text = ReadWhole(shop.Path(writer.written));
      EXPECT_TRUE(text.starts_with(writer.firstLine)) << text;
      EXPECT_NE(text.find("\n"), text.size() - 1) << "said once, then the line itself: " << text;
    }
  }
}

}  // namespace
}  // namespace kalvento::security_test
