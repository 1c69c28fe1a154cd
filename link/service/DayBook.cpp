/*
 * Fills a DayBook from the database with one query object, opened again for each part: the open
 * day's count and sum, its last receipts, its hours, then the last closes and their failed checks.
 * A day is open while its zets row has no dtm_tran, and that test decides which receipts count.
 */
#include "DayBook.h"

#include "P00_connection.h"

namespace kalvento {

DayBook ReadDayBook(TFormConnection& connection) {
  DayBook book;
  SqlQuery query(connection);
  // Shared by the three queries on the open day, so that they select the same receipts.
  const char* const openDay = " from payments p join zets z on z.zet_id = p.zet_id where z.dtm_tran is null";
  if (const auto row = query.SelectFirst(std::string("select count(*), sum(p.iznos)") + openDay)) {
    book.receipts = row->Int(0);
    book.total = row->Money(1);
  }
  // bon_id settles the order of receipts with the same time. A receipt without a fiscal_receipts
  // row still comes back, with a null number.
  query.Open(std::string("select first 10 p.dtm_tran, p.bon_id, p.iznos, "
                         "(select first 1 f.fiscal_no from fiscal_receipts f where f.bon_id = p.bon_id)") +
             openDay + " order by p.dtm_tran desc, p.bon_id desc");
  while (query.Next()) {
    const SqlRow& row = query.Row();
    book.last.push_back(
        {row.Text(0).substr(0, 19), row.Text(1), row.IsNull(3) ? std::string() : row.Text(3), row.Money(2)});
  }
  // Characters 12 and 13 of "2024-05-01 14:07:33" are the hour, 14. Hours without receipts return
  // no row and stay 0.
  query.Open(std::string("select cast(substring(p.dtm_tran from 12 for 2) as integer), count(*)") + openDay +
             " group by 1");
  while (query.Next()) {
    const std::int64_t hour = query.Row().Int(0);
    if (hour >= 0 && hour < 24) book.perHour[static_cast<std::size_t>(hour)] = static_cast<int>(query.Row().Int(1));
  }
  query.Open(
      "select first 5 z.zet_id, z.dtm_tran, z.br_bonova, z.fp_iznos, "
      "(select count(*) from zet_checks c where c.zet_id = z.zet_id), "
      "(select count(*) from zet_checks c where c.zet_id = z.zet_id and c.ind_ok = 'N') "
      "from zets z where z.dtm_tran is not null order by z.dtm_tran desc");
  while (query.Next()) {
    const SqlRow& row = query.Row();
    book.closes.push_back({row.Text(0),
                           row.Text(1).substr(0, 19),
                           row.IsNull(2) ? 0 : row.Int(2),
                           row.Money(3),
                           static_cast<int>(row.Int(4)),
                           static_cast<int>(row.Int(5)),
                           {}});
  }
  // Runs after the closes are read to the end, because it opens the same query again.
  for (DayBook::Close& close : book.closes) {
    if (close.failed == 0) continue;
    query.Open(
        "select check_name, fp_value, db_value from zet_checks where zet_id = ? and ind_ok = 'N' order by check_no",
        {SqlValue(close.zetId)});
    while (query.Next()) {
      const SqlRow& row = query.Row();
      if (!close.differences.empty()) close.differences += "; ";
      close.differences += row.Text(0) + ": FP " + row.Text(1) + ", baza " + row.Text(2);
    }
  }
  // Set last, so a book marked known has had every part read.
  book.known = true;
  return book;
}

}  // namespace kalvento
