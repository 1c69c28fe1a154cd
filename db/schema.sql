/*
 * The link's database: the receipt being processed, the archived sales and
 * payments, the articles programmed into the printer, the fiscal days and a
 * small key/value store. SQL dialect 3, database character set UTF8.
 *
 * The build runs this file with isql-fb right after creating the database
 * (see db/CMakeLists.txt); the result is the clean database that every
 * installation copies. Column order matters: the link copies curr_sales into
 * sales and curr_payments into payments with "insert ... select *", so each
 * pair (the view curr_sales and the table sales, ...) must list exactly the
 * same columns in exactly the same order.
 *
 * Value conventions:
 * - money: NUMERIC(15,2); quantities: NUMERIC(15,3); percents: NUMERIC(15,2);
 * - flags: "D" (yes) or "N" (no);
 * - zet_id: the day number, six digits with leading zeros ("000001"); a day
 *   number beyond 999999 is written with all its digits, so the column is
 *   wider than six;
 * - dtm_tran of sale and payment rows: "yyyy-mm-dd hh:nn:ss:zzz"; dtm_tran of
 *   a day row and dtm_zet: the printer's clock at the day close,
 *   "yyyy-mm-dd hh:nn:ss"; null while the day is open.
 */

SET SQL DIALECT 3;

CREATE DOMAIN D_MONEY    AS NUMERIC(15,2);
CREATE DOMAIN D_QUANTITY AS NUMERIC(15,3);
CREATE DOMAIN D_PERCENT  AS NUMERIC(15,2);
CREATE DOMAIN D_FLAG     AS VARCHAR(1);
CREATE DOMAIN D_ZET_ID   AS VARCHAR(12);
CREATE DOMAIN D_TRM_ID   AS VARCHAR(20);
CREATE DOMAIN D_STAMP    AS VARCHAR(23);
CREATE DOMAIN D_BON_ID   AS BIGINT;
CREATE DOMAIN D_USR_ID   AS VARCHAR(20);
CREATE DOMAIN D_ART_ID   AS VARCHAR(20);
CREATE DOMAIN D_TAX_ID   AS VARCHAR(1);
CREATE DOMAIN D_NAZIV    AS VARCHAR(40);

/* The receipt being processed lives in curr_abc, curr_sales and
   curr_payments, which are emptied after every receipt. Each is a view over
   a table of its own (curr_abc_rows, curr_sales_rows, curr_payments_rows)
   that holds one row more, the keeper (ind_keep "D", every other column
   null), which is never deleted: so the table's one data page stays
   allocated. Firebird releases a data page that its last row left and
   allocates one again at the next insert, writing the table's pointer page
   and the page inventory each time, every write a forced one
   (docs/PERFORMANCE.md). Each view shows the columns of its table but
   ind_keep, in their order, and every row but the keeper; Firebird writes
   the inserts, updates and deletes of the views through to the tables.
   A trigger must never be put on these views (Firebird then no longer
   writes through a view: its inserts, updates and deletes would do
   nothing); it goes on the table underneath. A database made before the
   views gets them at start-up (link/database/SchemaUpgrade.cpp, the same
   definitions), its rows kept. */

/* The lines of the one receipt file being processed; emptied after every
   receipt. seq 0 is the header row carrying the file name. */
CREATE TABLE curr_abc_rows (
  seq        INTEGER,
  art_id     D_ART_ID,
  tax_id     D_TAX_ID,
  plu_naziv  D_NAZIV,
  cena       D_MONEY,
  kolicina   D_QUANTITY,
  ind_keep   D_FLAG
);
CREATE VIEW curr_abc AS
  SELECT seq, art_id, tax_id, plu_naziv, cena, kolicina
  FROM curr_abc_rows WHERE ind_keep IS NULL;
INSERT INTO curr_abc_rows (ind_keep) VALUES ('D');

/* Sale lines of the receipt being printed ... */
CREATE TABLE curr_sales_rows (
  zet_id     D_ZET_ID,
  trm_id     D_TRM_ID,
  dtm_tran   D_STAMP,
  dtm_zet    D_STAMP,
  bon_id     D_BON_ID,
  usr_id     D_USR_ID,
  art_id     D_ART_ID,
  tax_id     D_TAX_ID,
  plu_naziv  D_NAZIV,
  kolicina   D_QUANTITY,
  cena       D_MONEY,
  iznos      D_MONEY,
  prc_popust D_PERCENT,
  ind_storno D_FLAG,
  fp_command VARCHAR(60),
  ind_keep   D_FLAG
);
CREATE VIEW curr_sales AS
  SELECT zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, art_id, tax_id,
         plu_naziv, kolicina, cena, iznos, prc_popust, ind_storno, fp_command
  FROM curr_sales_rows WHERE ind_keep IS NULL;
INSERT INTO curr_sales_rows (ind_keep) VALUES ('D');

/* ... and every archived sale line, column for column the same. */
CREATE TABLE sales (
  zet_id     D_ZET_ID,
  trm_id     D_TRM_ID,
  dtm_tran   D_STAMP,
  dtm_zet    D_STAMP,
  bon_id     D_BON_ID,
  usr_id     D_USR_ID,
  art_id     D_ART_ID,
  tax_id     D_TAX_ID,
  plu_naziv  D_NAZIV,
  kolicina   D_QUANTITY,
  cena       D_MONEY,
  iznos      D_MONEY,
  prc_popust D_PERCENT,
  ind_storno D_FLAG,
  fp_command VARCHAR(60)
);

/* The payment record of the receipt being printed (one row) ... */
CREATE TABLE curr_payments_rows (
  zet_id     D_ZET_ID,
  trm_id     D_TRM_ID,
  dtm_tran   D_STAMP,
  dtm_zet    D_STAMP,
  bon_id     D_BON_ID,
  usr_id     D_USR_ID,
  iznos      D_MONEY,
  kusur      D_MONEY,
  pay_1      D_MONEY,
  pay_2      D_MONEY,
  pay_3      D_MONEY,
  pay_4      D_MONEY,
  pay_5      D_MONEY,
  pay_6      D_MONEY,
  card_id    VARCHAR(20),
  items_no   INTEGER,
  ind_popust D_FLAG,
  ind_storno D_FLAG,
  ind_keep   D_FLAG
);
CREATE VIEW curr_payments AS
  SELECT zet_id, trm_id, dtm_tran, dtm_zet, bon_id, usr_id, iznos, kusur, pay_1,
         pay_2, pay_3, pay_4, pay_5, pay_6, card_id, items_no, ind_popust, ind_storno
  FROM curr_payments_rows WHERE ind_keep IS NULL;
INSERT INTO curr_payments_rows (ind_keep) VALUES ('D');

/* ... and every archived payment record, column for column the same. */
CREATE TABLE payments (
  zet_id     D_ZET_ID,
  trm_id     D_TRM_ID,
  dtm_tran   D_STAMP,
  dtm_zet    D_STAMP,
  bon_id     D_BON_ID,
  usr_id     D_USR_ID,
  iznos      D_MONEY,
  kusur      D_MONEY,
  pay_1      D_MONEY,
  pay_2      D_MONEY,
  pay_3      D_MONEY,
  pay_4      D_MONEY,
  pay_5      D_MONEY,
  pay_6      D_MONEY,
  card_id    VARCHAR(20),
  items_no   INTEGER,
  ind_popust D_FLAG,
  ind_storno D_FLAG
);

/* Answers owed to receipt files. The transaction that takes a receipt's
   lines out of curr_abc (its archive, or giving it up) records the file's
   answer here; the row is removed once the answer file is written. A stop in
   between leaves the row, and the next start writes the answer. ind_ok: "D"
   for ".ok", "N" for ".err". (A database made before this table gets it at
   start-up: link/database/SchemaUpgrade.cpp holds the same definition.) */
CREATE TABLE owed_answers (
  file_name   VARCHAR(255) NOT NULL,
  ind_ok      D_FLAG NOT NULL,
  answer_text VARCHAR(2000)
);

/* The articles programmed into the printer's PLU memory. */
CREATE TABLE arts (
  art_id     D_ART_ID,
  tax_id     D_TAX_ID,
  plu_id     VARCHAR(10),
  plu_naziv  D_NAZIV,
  cena       D_MONEY,
  update_typ VARCHAR(1)
);

/* One row per fiscal day; the open day is the row whose dtm_tran is null.
   The last four columns came after the others (link/database/SchemaUpgrade.cpp
   adds them to an older database): z_report_no, the number of the printer's
   Z report that closed the day (null when its reply never reached the link);
   recon_ok, "D" when the day's books agreed at the close and "N" when not
   (null for days closed before); recon_note, what differed, in words;
   recon_ack, "D" once an operator acknowledged the difference. The
   day exports list the columns before them by name. */
CREATE TABLE zets (
  zet_id     D_ZET_ID NOT NULL,
  trm_id     D_TRM_ID,
  dtm_tran   D_STAMP,
  end_bon_id D_BON_ID,
  br_bonova  INTEGER,
  br_stavki  INTEGER,
  fp_iznos   D_MONEY,
  db_kusur   D_MONEY,
  db_pay1    D_MONEY,
  db_pay2    D_MONEY,
  db_pay3    D_MONEY,
  db_pay4    D_MONEY,
  db_pay5    D_MONEY,
  db_pay6    D_MONEY,
  fp_vat0    D_MONEY,
  fp_vat1    D_MONEY,
  fp_vat2    D_MONEY,
  fp_vat3    D_MONEY,
  fp_vat4    D_MONEY,
  fp_vat5    D_MONEY,
  fp_vat6    D_MONEY,
  fp_vat7    D_MONEY,
  fp_vat8    D_MONEY,
  z_report_no INTEGER,
  recon_ok   D_FLAG,
  recon_note VARCHAR(1000),
  recon_ack  D_FLAG,
  CONSTRAINT pk_zets PRIMARY KEY (zet_id)
);

/* The numbers the printer gave each receipt at its close (reply of command
   56: receiptNo,fiscalNo), by bon_id; and the checks of each day's books
   at its close (link/day/DayReconciliation.h): per check the printer's
   figure, the database's, the difference and ind_ok. Both came after the
   other tables (link/database/SchemaUpgrade.cpp adds them). */
CREATE TABLE fiscal_receipts (
  bon_id     BIGINT NOT NULL,
  receipt_no BIGINT,
  fiscal_no  BIGINT
);
CREATE INDEX ix_fiscal_receipts_bon_id ON fiscal_receipts (bon_id);
CREATE INDEX ix_fiscal_receipts_fiscal_no ON fiscal_receipts (fiscal_no);

CREATE TABLE zet_checks (
  zet_id     VARCHAR(12) NOT NULL,
  check_no   INTEGER,
  check_name VARCHAR(20),
  fp_value   VARCHAR(100),
  db_value   VARCHAR(100),
  difference VARCHAR(400),
  ind_ok     D_FLAG
);
CREATE INDEX ix_zet_checks_zet_id ON zet_checks (zet_id);

/* Key/value store: BonID, SEQ_OUT, DB_Version. */
CREATE TABLE vle (
  vle_key    VARCHAR(40) NOT NULL,
  vle_value  VARCHAR(100),
  CONSTRAINT pk_vle PRIMARY KEY (vle_key)
);

/* The statements that run on years of archived data look rows up by day
   (zet_id while open, dtm_zet once closed), by receipt within its day
   (zet_id and bon_id) and by article; the open day is found by its null
   dtm_tran. One index of day and receipt serves both the day's and the
   receipt's look-ups: every archived receipt writes one page of each index,
   with forced writes a synchronous write each. The link's upgrade brings
   older databases to these indexes (SchemaUpgrade). */
CREATE INDEX ix_sales_zet_bon       ON sales (zet_id, bon_id);
CREATE INDEX ix_sales_dtm_zet       ON sales (dtm_zet);
CREATE INDEX ix_payments_zet_bon    ON payments (zet_id, bon_id);
CREATE INDEX ix_payments_dtm_zet    ON payments (dtm_zet);
CREATE INDEX ix_arts_art_id         ON arts (art_id);
CREATE INDEX ix_zets_dtm_tran       ON zets (dtm_tran);

/* The version of this schema; the link refuses to work with another. */
INSERT INTO vle (vle_key, vle_value) VALUES ('DB_Version', '300');

COMMIT;
