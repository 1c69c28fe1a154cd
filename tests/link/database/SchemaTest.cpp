// The clean database: what every installation starts from.
#include <gtest/gtest.h>

#include <memory>

#include "DatabaseFixture.h"
#include "OlderCurrentTables.h"
#include "SchemaUpgrade.h"

namespace kalvento {
namespace {

using testing::CurrentRowsText;
using testing::DatabaseFixture;
using testing::RevertToOlderCurrentTables;

// Each test gets a fixture of its own, and with it a private copy of the clean database, so a test
// may insert rows or even drop a table without the next one noticing.
class CleanDatabase : public DatabaseFixture {};

TEST_F(CleanDatabase, IsDialectThreeUtf8WithForcedWrites) {
  EXPECT_EQ(Scalar("select mon$sql_dialect from mon$database"), "3");
  // Firebird pads names in its system tables with blanks; without the trim the text would not
  // equal "UTF8".
  EXPECT_EQ(Scalar("select trim(rdb$character_set_name) from rdb$database"), "UTF8");
  // Synchronous writes: a power cut at the till must not corrupt the file.
  EXPECT_EQ(Scalar("select mon$forced_writes from mon$database"), "1");
}

TEST_F(CleanDatabase, KeyValueStoreHoldsOnlyTheSchemaVersion) {
  SqlQuery query(Connection());
  query.Open("select vle_key, vle_value from vle");
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.Row().Text("vle_key"), "DB_Version");
  // The value column holds text, as the inserts below show; Int() turns the stored digits into a
  // number.
  EXPECT_EQ(query.Row().Int("vle_value"), 300);
  // This second Next() proves there is exactly one row, and it also reads the select to its end
  // before the same query object goes on to run other statements.
  EXPECT_FALSE(query.Next()) << "no SEQ_OUT and no BonID before first use";

  // SEQ_OUT is inserted with 0 on first use, then counted up as text.
  query.Exec("insert into vle (vle_key, vle_value) values (?, ?)", {"SEQ_OUT", "0"});
  query.Exec("update vle set vle_value = ? where vle_key = ?", {"1", "SEQ_OUT"});
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = ?", {"SEQ_OUT"}), "1");
  EXPECT_THROW(query.Exec("insert into vle (vle_key, vle_value) values (?, ?)", {"SEQ_OUT", "5"}), LinkError)
      << "a key is stored once";
}

// The current and the archive table of each pair must match column for column
// (name, position, type), or "insert into sales select * from curr_sales"
// breaks or, worse, puts values into the wrong columns.
TEST_F(CleanDatabase, CurrentAndArchiveTablesHaveTheSameColumnsInTheSameOrder) {
  // Builds one text per column, name:type:scale:length. A NUMERIC(15,2) column named CENA gives
  // "CENA:16:-2:8": a 64-bit integer, two decimals, eight bytes. The coalesce calls matter because
  // joining a null makes the whole text null; text columns report their length in characters,
  // others in bytes.
  const std::string columns =
      "select trim(rf.rdb$field_name) || ':' || f.rdb$field_type || ':' || coalesce(f.rdb$field_scale, 0) || ':' ||"
      " coalesce(f.rdb$character_length, f.rdb$field_length) "
      "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
      "where rf.rdb$relation_name = ? order by rf.rdb$field_position";
  // The table name must be given in capitals, as Firebird stores unquoted names. Any other
  // spelling matches no row and returns an empty text.
  const auto describe = [&](const std::string& table) {
    std::string text;
    SqlQuery query(Connection());
    query.Open(columns, {table});
    while (query.Next()) text += query.Row().Text(0) + "\n";
    return text;
  };
  EXPECT_EQ(describe("SALES"), describe("CURR_SALES"));
  EXPECT_EQ(describe("PAYMENTS"), describe("CURR_PAYMENTS"));
  // Two empty descriptions would also be equal, so this makes sure the comparison of the sales
  // tables had columns to compare.
  EXPECT_NE(describe("SALES"), "");
}

TEST_F(CleanDatabase, StarCopiesMoveReceiptRowsIntoTheArchiveUnchanged) {
  SqlQuery query(Connection());
  // The figures agree with each other: 1.5 x 9900000.00 = 14850000.00. The null, the accented
  // letters and the negative percentage are there to show that each survives the copy.
  query.Exec(
      "insert into curr_sales (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, art_id, tax_id, plu_naziv,"
      " kolicina, cena, iznos, prc_popust, ind_storno, fp_command) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {"000042", "003", "2024-02-29 23:59:59:999", nullptr, 1234567, "PERA", "ART-0000000000000001", "2",
       "Čokolada šljiva ĐŽ 100g", *Currency::Parse("1.5"), *Currency::Parse("9900000.00"),
       *Currency::Parse("14850000.00"), *Currency::Parse("-10.00"), "N", "S12*1.500"});
  // Paid 14850000.01 for 14850000.00 leaves 0.01 in kusur, so one lost digit in a large amount
  // would show.
  query.Exec(
      "insert into curr_payments (zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, iznos, kusur, pay_1, pay_2,"
      " pay_3, pay_4, pay_5, pay_6, card_id, items_no, ind_popust, ind_storno)"
      " values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {"000042", "003", "2024-02-29 23:59:59:999", nullptr, 1234567, "PERA", *Currency::Parse("14850000.00"),
       *Currency::Parse("0.01"), *Currency::Parse("14850000.01"), Currency(), Currency(), Currency(), Currency(),
       Currency(), SqlValue::TextOrNull(""), 1, "D", "N"});

  // Exec returns the number of rows written. The star copy pairs columns by position, not by name.
  EXPECT_EQ(query.Exec("insert into sales select * from curr_sales"), 1);
  EXPECT_EQ(query.Exec("insert into payments select * from curr_payments"), 1);

  // Reading back by column name is what reveals a shift: a value that landed in a neighbouring
  // column would turn up under the wrong name.
  const auto sale = query.SelectFirst("select * from sales");
  ASSERT_TRUE(sale);
  EXPECT_EQ(sale->Text("zet_id"), "000042");
  EXPECT_EQ(sale->Text("dtm_tran"), "2024-02-29 23:59:59:999");
  EXPECT_TRUE(sale->IsNull("dtm_zet"));
  EXPECT_EQ(sale->Int("bon_id"), 1234567);
  EXPECT_EQ(sale->Text("art_id"), "ART-0000000000000001");
  EXPECT_EQ(sale->Text("plu_naziv"), "Čokolada šljiva ĐŽ 100g");
  // The text form carries the column's decimals, so the 1.5 that went in comes back as 1.500.
  EXPECT_EQ(sale->Text("kolicina"), "1.500");
  EXPECT_EQ(sale->Text("cena"), "9900000.00");
  EXPECT_EQ(sale->Text("iznos"), "14850000.00");
  EXPECT_EQ(sale->Text("prc_popust"), "-10.00");
  EXPECT_EQ(sale->Text("fp_command"), "S12*1.500");

  const auto payment = query.SelectFirst("select * from payments");
  ASSERT_TRUE(payment);
  EXPECT_EQ(payment->Text("iznos"), "14850000.00");
  EXPECT_EQ(payment->Text("kusur"), "0.01");
  EXPECT_EQ(payment->Money("pay_1"), *Currency::Parse("14850000.01"));
  EXPECT_TRUE(payment->IsNull("card_id"));
  EXPECT_EQ(payment->Int("items_no"), 1);
  EXPECT_EQ(payment->Text("ind_popust"), "D");
}

TEST_F(CleanDatabase, ADayNumberOfMoreThanSixDigitsAndAFullTimeStampFit) {
  SqlQuery query(Connection());
  query.Exec("insert into zets (zet_id, trm_id, dtm_tran) values (?, ?, ?)",
             {"12345678901", "003", "2024-12-31 23:59:59"});
  query.Exec("insert into curr_sales (zet_id, dtm_tran) values (?, ?)", {"12345678901", "2024-12-31 23:59:59:999"});
  EXPECT_EQ(Scalar("select zet_id from zets"), "12345678901");
  EXPECT_EQ(Scalar("select dtm_tran from curr_sales"), "2024-12-31 23:59:59:999");
}

// A shop's database made before the owed answers existed: the start-up
// upgrade gives it the table exactly as the clean database has it, keeps
// everything else, and does nothing the second time.
TEST_F(CleanDatabase, UpgradeGivesAnOlderDatabaseTheOwedAnswersAsTheCleanOneHasThem) {
  // Describes owed_answers one line per column, with its domain and whether null is refused, so a
  // table rebuilt with plain types instead of domains would differ.
  const auto shape = [&] {
    std::string text;
    SqlQuery query(Connection());
    query.Open(
        "select trim(rf.rdb$field_name), trim(rf.rdb$field_source), f.rdb$field_type,"
        " coalesce(f.rdb$character_length, f.rdb$field_length), coalesce(rf.rdb$null_flag, 0)"
        " from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
        " where rf.rdb$relation_name = 'OWED_ANSWERS' order by rf.rdb$field_position");
    while (query.Next()) {
      const SqlRow& row = query.Row();
      // A column's own type gets a generated name; a domain keeps its own.
      const std::string source = row.Text(1).starts_with("RDB$") ? "" : row.Text(1);
      text += row.Text(0) + ":" + source + ":" + row.Text(2) + ":" + row.Text(3) + ":" + row.Text(4) + "\n";
    }
    return text;
  };
  // Taken before the table is dropped, as the pattern the upgraded table is compared with.
  const std::string clean = shape();
  ASSERT_NE(clean, "");
  EXPECT_FALSE(UpgradeSchema(Connection())) << "nothing to add to the clean database";

  SqlQuery query(Connection());
  query.Exec("insert into vle (vle_key, vle_value) values ('BonID', '41')");
  query.Exec("drop table owed_answers");
  // Confirms that the older state was really reached; with the table still there, the upgrade
  // would have nothing to add.
  ASSERT_EQ(Scalar("select count(*) from rdb$relations where rdb$relation_name = 'OWED_ANSWERS'"), "0");

  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(shape(), clean);
  EXPECT_FALSE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'BonID'"), "41");
  // The upgrade adds the table without raising the version number, so the version alone does not
  // tell whether owed_answers exists.
  EXPECT_EQ(Scalar("select vle_value from vle where vle_key = 'DB_Version'"), "300");
  query.Exec("insert into owed_answers (file_name, ind_ok, answer_text) values ('ABC_1.mlx', 'D', '12.50')");
  EXPECT_EQ(Scalar("select answer_text from owed_answers"), "12.50");
}

// A shop's database of the release before the day checks: zets lacks the Z
// report number and the books' outcome, and the tables of the fiscal
// numbers and the checks are missing. The upgrade appends them as the
// clean database has them; the day rows already there keep every value.
TEST_F(CleanDatabase, UpgradeAppendsTheDayChecksToAnOlderDaysTable) {
  const auto shape = [&] {
    std::string text;
    SqlQuery query(Connection());
    query.Open(
        "select trim(rf.rdb$field_name), trim(rf.rdb$field_source), f.rdb$field_type,"
        " coalesce(f.rdb$character_length, f.rdb$field_length), coalesce(rf.rdb$null_flag, 0)"
        " from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
        " where rf.rdb$relation_name = 'ZETS' order by rf.rdb$field_position");
    while (query.Next()) {
      const SqlRow& row = query.Row();
      const std::string source = row.Text(1).starts_with("RDB$") ? "" : row.Text(1);
      text += row.Text(0) + ":" + source + ":" + row.Text(2) + ":" + row.Text(3) + ":" + row.Text(4) + "\n";
    }
    return text;
  };
  const std::string clean = shape();
  ASSERT_NE(clean.find("Z_REPORT_NO"), std::string::npos);

  SqlQuery query(Connection());
  query.Exec("alter table zets drop z_report_no, drop recon_ok, drop recon_note, drop recon_ack");
  query.Exec("drop table fiscal_receipts");
  query.Exec("drop table zet_checks");
  Reopen();
  SqlQuery older(Connection());
  older.Exec(
      "insert into zets (zet_id, trm_id, dtm_tran, fp_iznos) values ('000041', '003', '2024-05-01 21:00:00', 12.50)");

  EXPECT_TRUE(UpgradeSchema(Connection()));
  Reopen();
  EXPECT_EQ(shape(), clean);
  EXPECT_FALSE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select fp_iznos || '|' || coalesce(z_report_no, -1) || '|' || coalesce(recon_ok, '-') from zets"),
            "12.50|-1|-");
  EXPECT_EQ(Scalar("select count(*) from rdb$relations where rdb$relation_name in ('FISCAL_RECEIPTS', 'ZET_CHECKS')"),
            "2");
  SqlQuery upgraded(Connection());
  upgraded.Exec("insert into fiscal_receipts (bon_id, receipt_no, fiscal_no) values (1, 1, 1)");
  upgraded.Exec("insert into zet_checks (zet_id, check_no, check_name, ind_ok) values ('000041', 1, 'UKUPNO', 'D')");

  // The release of the day checks, before an operator could acknowledge a
  // difference: its days keep what their books said and wait for one.
  SqlQuery checks(Connection());
  checks.Exec("update zets set recon_ok = 'N', recon_note = 'UKUPNO: stampac 12.50, baza 10.00 (2.50).'");
  checks.Exec("alter table zets drop recon_ack");
  Reopen();
  EXPECT_TRUE(UpgradeSchema(Connection()));
  Reopen();
  EXPECT_EQ(shape(), clean);
  EXPECT_EQ(Scalar("select recon_ok || '|' || coalesce(recon_ack, '-') || '|' || recon_note from zets"),
            "N|-|UKUPNO: stampac 12.50, baza 10.00 (2.50).");
}

// A shop's database from before the indexes of day and receipt: the
// upgrade makes them, drops the four it replaces, keeps the rows, and does
// nothing the second time; the day's and the receipt's look-ups still find
// the same rows.
TEST_F(CleanDatabase, UpgradeJoinsTheIndexesByDayAndByReceiptIntoOne) {
  const auto indexes = [&] {
    std::string text;
    SqlQuery query(Connection());
    query.Open(
        "select trim(i.rdb$relation_name), trim(i.rdb$index_name), trim(s.rdb$field_name)"
        " from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name"
        " where i.rdb$relation_name in ('SALES', 'PAYMENTS') order by 1, 2, s.rdb$field_position");
    std::string index;
    while (query.Next()) {
      const std::string name = query.Row().Text(0) + " " + query.Row().Text(1);
      text += name == index ? "," : (text.empty() ? "" : "\n") + name + " ";
      text += query.Row().Text(2);
      index = name;
    }
    return text + "\n";
  };
  const std::string clean = indexes();
  EXPECT_EQ(clean,
            "PAYMENTS IX_PAYMENTS_DTM_ZET DTM_ZET\nPAYMENTS IX_PAYMENTS_ZET_BON ZET_ID,BON_ID\n"
            "SALES IX_SALES_DTM_ZET DTM_ZET\nSALES IX_SALES_ZET_BON ZET_ID,BON_ID\n");

  SqlQuery query(Connection());
  query.Exec("insert into sales (zet_id, bon_id, art_id) values ('000007', 41, 'A')");
  query.Exec("insert into payments (zet_id, bon_id) values ('000007', 41)");
  query.Exec("drop index ix_sales_zet_bon");
  query.Exec("drop index ix_payments_zet_bon");
  for (const char* older :
       {"create index ix_sales_zet_id on sales (zet_id)", "create index ix_sales_bon_id on sales (bon_id)",
        "create index ix_payments_zet_id on payments (zet_id)",
        "create index ix_payments_bon_id on payments (bon_id)"}) {
    query.Exec(older);
  }

  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(indexes(), clean);
  EXPECT_FALSE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select art_id from sales where bon_id = 41 and zet_id = '000007'"), "A");
  EXPECT_EQ(Scalar("select max(bon_id) from payments where zet_id = '000007'"), "41");
}

// The same with another program reading sales through an older index when
// the link starts: the change waits for it a moment only and is left for the
// next start, the older indexes serving; the start does not hang.
TEST_F(CleanDatabase, UpgradeLeavesTheIndexesOfATableAnotherProgramHoldsForTheNextStart) {
  SqlQuery query(Connection());
  query.Exec("drop index ix_sales_zet_bon");
  query.Exec("create index ix_sales_zet_id on sales (zet_id)");
  query.Exec("create index ix_sales_bon_id on sales (bon_id)");
  ConnectionSettings settings;
  settings.dbPath = DbPath();
  settings.firebirdConfDir = testing::FirebirdConfDir();
  auto other = std::make_unique<TFormConnection>(settings);
  SqlQuery reader(*other);
  ASSERT_EQ(reader.SelectFirst("select count(*) from sales where zet_id = '000001'")->Text(0), "0");  // kept
  const auto indexes = [&] {
    return Scalar(
        "select list(trim(rdb$index_name)) from (select rdb$index_name from rdb$indices"
        " where rdb$relation_name = 'SALES' order by rdb$index_name)");
  };

  UpgradeSchema(Connection());
  EXPECT_NE(indexes().find("IX_SALES_ZET_ID"), std::string::npos) << indexes();

  other.reset();
  UpgradeSchema(Connection());
  EXPECT_EQ(indexes(), "IX_SALES_DTM_ZET,IX_SALES_ZET_BON");
}

// The current tables are views over tables that hold one keeper row each;
// what the link writes through the views lands in those tables, what it
// reads and deletes leaves the keeper alone.
TEST_F(CleanDatabase, TheCurrentTablesWriteThroughToTablesThatKeepTheirKeeperRow) {
  SqlQuery query(Connection());
  query.Exec("insert into curr_abc (seq, art_id, tax_id, plu_naziv) values (0, null, '0', 'ABC_1.mlx')");
  query.Exec("insert into curr_abc (seq, art_id, tax_id, cena, kolicina) values (1, '1001', '2', 45, 1)");
  EXPECT_EQ(query.Exec("update curr_abc set tax_id = 'S' where seq = 0"), 1);
  EXPECT_EQ(Scalar("select list(seq || ':' || tax_id) from (select seq, tax_id from curr_abc order by seq)"),
            "0:S,1:2");
  EXPECT_EQ(Scalar("select count(*) from curr_abc_rows"), "3") << "the two rows and the keeper";
  EXPECT_EQ(query.Exec("delete from curr_abc"), 2);
  EXPECT_EQ(query.Exec("update curr_abc set tax_id = '0'"), 0) << "the keeper is out of the view's reach";
  for (const char* table : {"curr_abc", "curr_sales", "curr_payments"}) {
    EXPECT_EQ(Scalar(std::string("select count(*) from ") + table), "0") << table;
    EXPECT_EQ(Scalar(std::string("select count(*) || ind_keep from ") + table + "_rows group by ind_keep"), "1D")
        << table;
  }
}

// A trigger on a current view would make Firebird leave the view's writes
// to it: the receipt's rows would silently go nowhere. The start refuses it
// and says where it belongs; on the table underneath it is no matter.
TEST_F(CleanDatabase, UpgradeRefusesATriggerOnACurrentView) {
  SqlQuery query(Connection());
  query.Exec("create trigger audit_sales for curr_sales_rows before insert as begin end");
  EXPECT_FALSE(UpgradeSchema(Connection()));
  query.Exec("create trigger audit_view for curr_sales before insert as begin end");
  try {
    UpgradeSchema(Connection());
    ADD_FAILURE() << "the trigger on the view was accepted";
  } catch (const LinkError& refused) {
    EXPECT_STREQ(refused.what(),
                 "Okidač AUDIT_VIEW na pogledu CURR_SALES sprečava upis tekućeg računa; premestite ga na tabelu "
                 "CURR_SALES_ROWS");
  }
}

// The columns of the current tables and of the tables under them.
std::string CurrentColumns(TFormConnection& connection) {
  std::string text;
  SqlQuery query(connection);
  query.Open(
      "select trim(r.rdb$relation_name), trim(iif(r.rdb$view_blr is null, 'table', 'view')), trim(rf.rdb$field_name),"
      " f.rdb$field_type, coalesce(f.rdb$field_scale, 0), coalesce(f.rdb$character_length, f.rdb$field_length)"
      " from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name"
      " join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
      " where r.rdb$relation_name starting with 'CURR_' order by 1, rf.rdb$field_position");
  while (query.Next()) {
    for (int column = 0; column < 6; ++column) text += query.Row().Text(column) + " ";
    text += "\n";
  }
  return text;
}

// A shop's database from before the views, stopped with a receipt under
// way: its lines marked "S", two sale rows and the payment row. The upgrade
// makes the views and the tables under them as the clean database has them
// and moves every row over unchanged; the second time it does nothing.
TEST_F(CleanDatabase, UpgradeTurnsTheOlderCurrentTablesIntoViewsKeepingTheReceiptUnderWay) {
  const std::string clean = CurrentColumns(Connection());
  ASSERT_NE(clean.find("CURR_SALES view FP_COMMAND"), std::string::npos) << clean;
  ASSERT_NE(clean.find("CURR_SALES_ROWS table IND_KEEP"), std::string::npos) << clean;

  RevertToOlderCurrentTables(Connection());
  SqlQuery query(Connection());
  query.Exec("insert into curr_abc (seq, tax_id, plu_naziv) values (0, 'S', 'ABC_7.mlx')");
  query.Exec(
      "insert into curr_abc (seq, art_id, tax_id, plu_naziv, cena, kolicina) values"
      " (1, 'ART-1', '2', 'Čokolada šljiva', 9900000.00, 1.5)");
  query.Exec("insert into curr_abc (seq, art_id, tax_id, cena, kolicina) values (2, '1002', '0', 120.50, 1)");
  query.Exec(
      "insert into curr_sales (zet_id, trm_id, dtm_tran, bon_id, usr_id, art_id, tax_id, plu_naziv, kolicina, cena,"
      " iznos, prc_popust, ind_storno, fp_command) values ('000042', '07', '2024-02-29 23:59:59:999', 17, 'PERA',"
      " 'ART-1', '2', 'Čokolada šljiva', 1.5, 9900000.00, 14850000.00, -10.00, 'N', 'S12*1.500')");
  query.Exec(
      "insert into curr_sales (zet_id, trm_id, dtm_tran, bon_id, art_id, kolicina, cena, iznos, prc_popust,"
      " ind_storno) values ('000042', '07', '2024-02-29 23:59:59:999', 17, '1002', 1, 120.50, 120.50, 0, 'D')");
  query.Exec(
      "insert into curr_payments (zet_id, trm_id, dtm_tran, bon_id, usr_id, iznos, kusur, pay_1, pay_2, pay_3, pay_4,"
      " pay_5, pay_6, items_no, ind_popust, ind_storno) values ('000042', '07', '2024-02-29 23:59:59:999', 17,"
      " 'PERA', 14850000.00, 0, 30, 0, 0, 0, 0, 0, 2, 'D', 'N')");
  const std::string underWay = CurrentRowsText(Connection());
  ASSERT_NE(CurrentColumns(Connection()), clean) << "the older layout";
  ASSERT_EQ(Scalar("select count(*) from rdb$relations where rdb$relation_name like 'CURR\\_%\\_ROWS' escape '\\'"),
            "0");

  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(CurrentColumns(Connection()), clean);
  EXPECT_EQ(CurrentRowsText(Connection()), underWay);
  EXPECT_FALSE(UpgradeSchema(Connection()));
  Reopen();
  EXPECT_EQ(CurrentRowsText(Connection()), underWay);
  for (const char* table : {"curr_abc", "curr_sales", "curr_payments"}) {
    EXPECT_EQ(Scalar(std::string("select count(*) from ") + table + "_rows where ind_keep = 'D'"), "1") << table;
  }
  SqlQuery upgraded(Connection());
  EXPECT_EQ(upgraded.Exec("insert into sales select * from curr_sales"), 2);
  EXPECT_EQ(upgraded.Exec("insert into payments select * from curr_payments"), 1);
  EXPECT_EQ(Scalar("select sum(iznos) from sales where bon_id = 17"), "14850120.50");
}

// A start stopped after the table under a view was made, and a keeper row
// someone deleted: the next start finishes the one and adds the other.
TEST_F(CleanDatabase, UpgradeFinishesAHalfMadeViewAndAddsAMissingKeeper) {
  RevertToOlderCurrentTables(Connection());
  SqlQuery query(Connection());
  query.Exec("insert into curr_abc (seq, tax_id, plu_naziv) values (0, '0', 'ABC_8.mlx')");
  query.Exec(
      "create table curr_abc_rows (seq integer, art_id d_art_id, tax_id d_tax_id, plu_naziv d_naziv,"
      " cena d_money, kolicina d_quantity, ind_keep d_flag)");
  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select plu_naziv || tax_id from curr_abc"), "ABC_8.mlx0");
  EXPECT_EQ(Scalar("select count(*) from curr_abc_rows"), "2");

  SqlQuery(Connection()).Exec("delete from curr_sales_rows");
  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select count(*) || ind_keep from curr_sales_rows group by ind_keep"), "1D");
  EXPECT_FALSE(UpgradeSchema(Connection()));
}

// An older current table with a trigger of another program's keeps its
// layout (the drop would take the trigger with it) and its rows; the others
// become views.
TEST_F(CleanDatabase, UpgradeKeepsAnOlderCurrentTableWithATriggerAsItIs) {
  RevertToOlderCurrentTables(Connection());
  SqlQuery query(Connection());
  query.Exec("create trigger audit_abc for curr_abc before insert as begin end");
  query.Exec("insert into curr_abc (seq, tax_id, plu_naziv) values (0, 'S', 'ABC_5.mlx')");
  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(Scalar("select list(trim(rdb$relation_name) || trim(iif(rdb$view_blr is null, ':table', ':view'))) from"
                   " (select rdb$relation_name, rdb$view_blr from rdb$relations where rdb$relation_name in"
                   " ('CURR_ABC', 'CURR_SALES', 'CURR_PAYMENTS') order by rdb$relation_name)"),
            "CURR_ABC:table,CURR_PAYMENTS:view,CURR_SALES:view");
  EXPECT_EQ(Scalar("select count(*) from rdb$triggers where rdb$trigger_name = 'AUDIT_ABC'"), "1");
  EXPECT_EQ(Scalar("select plu_naziv || tax_id from curr_abc"), "ABC_5.mlxS");
  EXPECT_FALSE(UpgradeSchema(Connection()));
}

// Another program reading an older current table when the link starts: the
// drop waits for it a moment only; that table stays as it is, with its rows,
// and serves, and so do those after it; the next start, the table let go,
// makes their views.
TEST_F(CleanDatabase, UpgradeLeavesAnOlderCurrentTableAnotherProgramHoldsForTheNextStart) {
  RevertToOlderCurrentTables(Connection());
  SqlQuery(Connection())
      .Exec("insert into curr_sales (zet_id, bon_id, art_id, ind_storno) values ('000042', 17, '1001', 'N')");
  const std::string underWay = CurrentRowsText(Connection());
  ConnectionSettings settings;
  settings.dbPath = DbPath();
  settings.firebirdConfDir = testing::FirebirdConfDir();
  auto other = std::make_unique<TFormConnection>(settings);
  SqlQuery reader(*other);
  ASSERT_EQ(reader.SelectFirst("select count(*) from curr_sales")->Text(0), "1");  // kept prepared: the table held
  const auto layout = [&] {
    return Scalar(
        "select list(trim(rdb$relation_name) || trim(iif(rdb$view_blr is null, ':table', ':view'))) from"
        " (select rdb$relation_name, rdb$view_blr from rdb$relations where rdb$relation_name in"
        " ('CURR_ABC', 'CURR_SALES', 'CURR_PAYMENTS') order by rdb$relation_name)");
  };

  UpgradeSchema(Connection());
  EXPECT_EQ(layout(), "CURR_ABC:view,CURR_PAYMENTS:table,CURR_SALES:table");
  EXPECT_EQ(CurrentRowsText(Connection()), underWay);

  other.reset();
  EXPECT_TRUE(UpgradeSchema(Connection()));
  EXPECT_EQ(layout(), "CURR_ABC:view,CURR_PAYMENTS:view,CURR_SALES:view");
  EXPECT_EQ(CurrentRowsText(Connection()), underWay);
}

}  // namespace
}  // namespace kalvento

namespace kalvento {
namespace {

// The project's Firebird settings (FIREBIRD) must leave Firebird its
// character sets: every process that opens the database with them (the
// link, isql-fb of a technician) converts text from and to the shop's code
// page, and a missing module fails every statement that names one.
TEST(ProjectFirebirdSettings, LeaveFirebirdItsCharacterSets) {
  testing::TempDatabase database;
  const auto converted = testing::RunIsql(
      database.Path(), "select cast(_win1250 'Kalvento' as varchar(20) character set utf8) from rdb$database;");
  EXPECT_EQ(converted.status, 0) << converted.output;
  EXPECT_NE(converted.output.find("Kalvento"), std::string::npos) << converted.output;
}

}  // namespace
}  // namespace kalvento
