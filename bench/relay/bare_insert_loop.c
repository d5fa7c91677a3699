/* The most a database file lets the relay's new links go on this disk:
 * a bare loop over SQLite with the relay's links table (two unique
 * indexes, random 7-character codes, the addresses the relay's benchmark
 * sends), WAL and synchronous=FULL, committing
 * GROUP inserts per transaction on one thread for SECONDS. Nothing of the
 * relay runs here, so it is the ceiling the relay's grouped commits are
 * held against. Prints one line:
 *   bare group GROUP inserts N seconds S per_second R
 * Usage: bare_insert_loop DB GROUP [SECONDS]   (DB should be a new file) */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char schema[] =
    "CREATE TABLE IF NOT EXISTS links (id INTEGER PRIMARY KEY, code TEXT NOT NULL, type TEXT NOT NULL,"
    " address TEXT NOT NULL, created INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_by_code ON links(code);"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_by_type_address ON links(type, address);";

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void check(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  fprintf(stderr, "bare_insert_loop: %s: %s\n", what, sqlite3_errmsg(db));
  exit(1);
}

static void run(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, NULL, NULL, NULL), sql); }

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DB GROUP [SECONDS]\n", argv[0]);
    return 2;
  }
  const long group = atol(argv[2]);
  const double seconds = argc > 3 ? atof(argv[3]) : 3.0;
  if (group < 1 || seconds <= 0) {
    fprintf(stderr, "bare_insert_loop: GROUP must be 1 or more, SECONDS above 0\n");
    return 2;
  }
  sqlite3* db;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
    fprintf(stderr, "bare_insert_loop: cannot open %s\n", argv[1]);
    return 1;
  }
  run(db, "PRAGMA journal_mode=WAL");
  run(db, "PRAGMA synchronous=FULL");
  run(db, schema);
  sqlite3_stmt* insert;
  check(db, sqlite3_prepare_v2(db, "INSERT INTO links(code, type, address) VALUES (?1, ?2, ?3)", -1, &insert, NULL),
        "prepare");

  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  srand((unsigned)time(NULL) ^ (unsigned)getpid());
  long inserted = 0;
  const double start = now_seconds();
  double elapsed = 0;
  while (elapsed < seconds) {
    run(db, "BEGIN");
    for (long i = 0; i < group; ++i) {
      char code[8];
      for (int c = 0; c < 7; ++c) code[c] = alphabet[rand() % 62];
      code[7] = 0;
      /* The rows the relay stores for new_links.lua: four wrk threads, each
       * counting its own addresses, interleaved. */
      const long n = inserted + i;
      char address[128];
      snprintf(address, sizeof address, "http://item.taobao.com/item.htm?id=%ld&n=%ld&run=%lx&q=%%E4%%B8%%AD%%E6%%96%%87",
               n % 4 + 1, n / 4 + 1, (long)start);
      sqlite3_bind_text(insert, 1, code, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, "t.cn", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, address, -1, SQLITE_TRANSIENT);
      const int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      /* A code drawn twice is skipped, as the relay would draw again. */
      if (rc != SQLITE_CONSTRAINT && rc != SQLITE_DONE) check(db, rc, "insert");
    }
    run(db, "COMMIT");
    inserted += group;
    elapsed = now_seconds() - start;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  printf("bare group %ld inserts %ld seconds %.2f per_second %.0f\n", group, inserted, elapsed,
         (double)inserted / elapsed);
  return 0;
}
