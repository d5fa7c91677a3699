// What the PostgreSQL engine owes beyond the common LinkStore and
// VisitStore behaviour: its schema and its migration, batches in one
// transaction, several relays starting at once, the ways libpq connects,
// a server that restarts or cannot be reached, and a bounded pool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "free_port.h"
#include "postgres_environment.h"
#include "storage/postgres/postgres_engine.h"
#include "storage/postgres/postgres_schema.h"

namespace {

using Outcome = InsertResult::Outcome;

// The stores as a relay opens them, its engine bringing the schema up.
std::unique_ptr<LinkStore> OpenLinks(const std::string& uri, size_t connections) {
  return OpenPostgresEngine(uri, connections, EngineAccess::Create)->OpenLinks();
}
std::unique_ptr<VisitStore> OpenVisits(const std::string& uri) {
  return OpenPostgresEngine(uri, 1, EngineAccess::Create)->OpenVisits();
}

class PostgresLinkStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_POSTGRES();
    cluster_ = SharedPostgres();
    uri_ = cluster_->CreateDatabase();
    database_ = uri_.substr(uri_.rfind('/') + 1);
  }

  std::string Query(const std::string& sql) const { return cluster_->Query(database_, sql); }

  PostgresCluster* cluster_ = nullptr;
  std::string uri_;
  std::string database_;
};

TEST_F(PostgresLinkStoreTest, CreatesTheTableItsUniqueIndexesAndAVersionRow) {
  const auto store = OpenLinks(uri_, 2);
  EXPECT_EQ(Query("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                  "WHERE table_name = 'links'"),
            "id,code,type,address,created,creator,named,shared,expires,max_visits,end_visits,visits_used_up");
  EXPECT_EQ(Query("SELECT string_agg(indexdef, '; ' ORDER BY indexname) FROM pg_indexes "
                  "WHERE tablename = 'links' AND indexdef LIKE 'CREATE UNIQUE INDEX %' AND indexname <> 'links_pkey'"),
            "CREATE UNIQUE INDEX links_by_code ON public.links USING btree (code); "
            "CREATE UNIQUE INDEX links_by_shared_pair ON public.links USING btree (type, address) WHERE shared; "
            "CREATE UNIQUE INDEX names_by_folded_code ON public.links USING btree (lower(code)) WHERE named");
  EXPECT_EQ(Query("SELECT string_agg(version::text, ',') FROM schema_version"),
            std::to_string(CurrentSchemaVersion()));
}

TEST_F(PostgresLinkStoreTest, MigratesADatabaseOfTheVersionBeforeKeepingItsLinks) {
  // The schema as relays without visit counts made it, with one link in it.
  Query(R"sql(
    CREATE TABLE links (
      id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
      code text NOT NULL, type text NOT NULL, address text NOT NULL,
      created timestamptz NOT NULL DEFAULT now());
    CREATE UNIQUE INDEX links_by_code ON links (code);
    CREATE UNIQUE INDEX links_by_type_address ON links (type, address);
    CREATE TABLE write_probe (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row), written timestamptz NOT NULL);
    CREATE TABLE schema_version (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row), version integer NOT NULL);
    INSERT INTO schema_version (version) VALUES (2);
    INSERT INTO links (code, type, address, created) VALUES ('Before1', 't.cn', 'http://before.example/', '2026-03-01 12:00:00+00');
  )sql");

  const auto day = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2);
  const auto visits = OpenVisits(uri_);
  visits->AddVisits({{"Before1", day, 3}});
  EXPECT_EQ(visits->ReadVisits("Before1", day), (LinkVisits{3, {{day, 3}}}));
  EXPECT_EQ(Query("SELECT version FROM schema_version"), std::to_string(CurrentSchemaVersion()));
  EXPECT_EQ(Query("SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) "
                  "FROM information_schema.columns WHERE table_name = 'visits'"),
            "code:text,day:date,count:bigint");
  EXPECT_EQ(
      Query("SELECT pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = 'visits'::regclass AND indisprimary"),
      "CREATE UNIQUE INDEX visits_pkey ON public.visits USING btree (code, day)");

  const auto links = OpenLinks(uri_, 1);
  const auto record = links->FindLink("Before1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->address, "http://before.example/");
  EXPECT_EQ(record->created, std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(12));
}

TEST_F(PostgresLinkStoreTest, WritesABatchOfLinksOrOfVisitsInOneTransaction) {
  const auto links = OpenLinks(uri_, 2);
  std::vector<StoredLink> batch;
  for (int i = 0; i < 1000; ++i) {
    batch.push_back({"Batch" + std::to_string(1000 + i), "t.cn", "http://b.com/" + std::to_string(i)});
  }
  links->InsertBatch(batch);
  // Every row carries the id of the transaction that wrote it.
  EXPECT_EQ(Query("SELECT count(*) || ' rows, ' || count(DISTINCT xmin::text) || ' transaction' FROM links"),
            "1000 rows, 1 transaction");

  const auto visits = OpenVisits(uri_);
  std::vector<VisitCount> counts;
  for (const StoredLink& link : batch) {
    counts.push_back({link.code, std::chrono::sys_days(std::chrono::year(2026) / 3 / 1), 2});
  }
  visits->AddVisits(counts);
  EXPECT_EQ(Query("SELECT count(*) || ' rows, ' || count(DISTINCT xmin::text) || ' transaction' FROM visits"),
            "1000 rows, 1 transaction");
}

TEST_F(PostgresLinkStoreTest, ManyRelaysStartingAtOnceOnAnEmptyDatabaseAllComeUp) {
  constexpr int Relays = 8;
  std::vector<std::string> errors(Relays);
  std::vector<std::thread> threads;
  for (int i = 0; i < Relays; ++i) {
    threads.emplace_back([&, i] {
      try {
        const auto store = OpenLinks(uri_, 1);
        store->Insert({"Relay0" + std::to_string(i), "t.cn", "http://x.com/" + std::to_string(i)});
      } catch (const StorageError& error) {
        errors[i] = error.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(Query("SELECT count(*) FROM links"), std::to_string(Relays));
  EXPECT_EQ(Query("SELECT count(*) FROM schema_version"), "1");
}

TEST_F(PostgresLinkStoreTest, RefusesADatabaseThatANewerRelayMigrated) {
  { OpenLinks(uri_, 1); }
  Query("UPDATE schema_version SET version = 99");
  try {
    const auto store = OpenLinks(uri_, 1);
    FAIL() << "a schema of version 99 was taken";
  } catch (const StorageError& error) {
    EXPECT_NE(std::string(error.what()).find("schema version 99"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Query("SELECT version FROM schema_version"), "99");  // left as it was
}

TEST_F(PostgresLinkStoreTest, ConnectsTheWaysLibpqReadsAUri) {
  // A role that may only read and insert into a schema made by another:
  // its password comes from a pgpass file named in the URI.
  { OpenLinks(uri_, 1); }
  Query("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'guarded') THEN "
        "CREATE ROLE guarded LOGIN PASSWORD 'Gu4rded-pw'; END IF; END $$");
  Query("GRANT SELECT, INSERT ON links TO guarded");
  // The codes of deleted links, which the insert trigger reads.
  Query("GRANT SELECT ON deleted_codes TO guarded");
  Query("GRANT SELECT ON schema_version TO guarded");
  Query("GRANT SELECT, INSERT, UPDATE ON write_probe TO guarded");
  const std::string passfile = cluster_->directory() + "/pgpass-" + database_;
  std::ofstream(passfile) << "127.0.0.1:" << cluster_->port() << ":" << database_ << ":guarded:Gu4rded-pw\n";
  chmod(passfile.c_str(), 0600);

  const struct {
    const char* name;
    std::string uri;
  } cases[] = {
      {"tcp", uri_},
      {"unix socket", cluster_->SocketUri(database_)},
      {"pgpass file", cluster_->Uri(database_, "guarded") + "?passfile=" + passfile + "&sslmode=disable"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = OpenLinks(c.uri, 2);
    const std::string code = "Ways00" + std::to_string(++n);
    EXPECT_EQ(store->Insert({code, "t.cn", std::string("http://x.com/") + c.name}).outcome, Outcome::Inserted);
    EXPECT_EQ(store->FindAddressByCode(code), std::string("http://x.com/") + c.name);
    EXPECT_NO_THROW(store->ProbeWrite());
    EXPECT_GE(store->CountLinks(), static_cast<std::uint64_t>(n));
  }
  EXPECT_EQ(Query("SELECT count(*) FROM links"), "3");
}

TEST_F(PostgresLinkStoreTest, NamesTheServerButNoPasswordWhenItCannotConnect) {
  Query("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'guarded') THEN "
        "CREATE ROLE guarded LOGIN PASSWORD 'Gu4rded-pw'; END IF; END $$");
  const std::string server = "127.0.0.1:" + std::to_string(cluster_->port());
  const std::string nowhere = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const struct {
    const char* name;
    std::string uri;
    std::string server;  // how the message names it
  } cases[] = {
      {"no server", "postgresql://relay:Wr0ng-pw@" + nowhere + "/links", "postgresql://relay@" + nowhere + "/links"},
      {"wrong password", "postgresql://guarded:Wr0ng-pw@" + server + "/" + database_,
       "postgresql://guarded@" + server + "/" + database_},
      {"password parameter", "postgresql://guarded@" + server + "/" + database_ + "?password=Wr0ng-pw",
       "postgresql://guarded@" + server + "/" + database_},
      {"no such database", "postgresql://postgres@" + server + "/missing", "postgresql://postgres@" + server + "/missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const auto store = OpenLinks(c.uri, 1);
      ADD_FAILURE() << "connected";
    } catch (const StorageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("cannot connect to " + c.server + ": "), std::string::npos) << message;
      EXPECT_EQ(message.find("Wr0ng-pw"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST_F(PostgresLinkStoreTest, ComesBackByItselfAfterTheServerRestarts) {
  const auto store = OpenLinks(uri_, 4);
  // Several pooled connections, all of which the restart cuts.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const std::string n = std::to_string(i);
      store->Insert({"Before" + n, "t.cn", "http://b.com/" + n});
    });
  }
  for (auto& thread : threads) thread.join();

  cluster_->Restart();

  // A query that meets a cut connection runs again on a new one, so not
  // even the first call after the restart fails; reads and the insert both.
  EXPECT_EQ(store->FindAddressByCode("Before0"), "http://b.com/0");
  const StoredLink after{"After01", "t.cn", "http://after.example/"};
  EXPECT_EQ(store->Insert(after).outcome, Outcome::Inserted);
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(store->FindAddressByCode("Before" + n), "http://b.com/" + n);
  }
  EXPECT_EQ(store->FindAddressByCode("After01"), "http://after.example/");
  EXPECT_EQ(Query("SELECT count(*) FROM links"), "9");
}

TEST_F(PostgresLinkStoreTest, FailsEachCallWhileTheServerIsDownAndRecoversAfter) {
  const auto store = OpenLinks(uri_, 2);
  ASSERT_EQ(store->Insert({"Up00001", "t.cn", "http://up.example/"}).outcome, Outcome::Inserted);

  cluster_->Stop();
  struct ServerBack {
    PostgresCluster* cluster;
    ~ServerBack() {
      if (cluster != nullptr) cluster->StartAgain();  // also when an assertion below fails
    }
  } serverBack{cluster_};
  // Each as a server out of reach, which the client may try again later.
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(store->FindAddressByCode("Up00001"), StorageUnreachable);
    EXPECT_THROW(store->FindCodeByTypeAndAddress("t.cn", "http://up.example/"), StorageUnreachable);
    EXPECT_THROW(store->Insert({"Down001", "t.cn", "http://down.example/"}), StorageUnreachable);
    EXPECT_THROW(store->ProbeWrite(), StorageUnreachable);
    EXPECT_THROW(store->CountLinks(), StorageUnreachable);
  }
  cluster_->StartAgain();
  serverBack.cluster = nullptr;

  EXPECT_EQ(store->FindAddressByCode("Up00001"), "http://up.example/");
  EXPECT_EQ(store->Insert({"Back001", "t.cn", "http://down.example/"}).outcome, Outcome::Inserted);
  EXPECT_NO_THROW(store->ProbeWrite());
  EXPECT_EQ(Query("SELECT count(*) FROM links"), "2");
}

TEST_F(PostgresLinkStoreTest, KeepsNoMoreConnectionsThanItsPoolSize) {
  const auto store = OpenLinks(uri_, 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(t * 10 + i);
        store->Insert({"Pool" + n, "t.cn", "http://p.com/" + n});
        store->FindAddressByCode("Pool" + n);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Query("SELECT count(*) FROM links"), "160");
  // Connections stay open once made, so those still there are all it made.
  const int open = std::stoi(Query("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database_ +
                                   "' AND application_name = 'tessaro-relay'"));
  EXPECT_GE(open, 1);
  EXPECT_LE(open, 2);
}

TEST_F(PostgresLinkStoreTest, RefusesAnAddressWithANulByteRatherThanCutIt) {
  const auto store = OpenLinks(uri_, 1);
  try {
    store->Insert({"Nul0001", "t.cn", std::string("http://x.com/\0evil", 18)});
    ADD_FAILURE() << "stored";
  } catch (const StorageUnreachable& error) {
    ADD_FAILURE() << "a refused value is no server out of reach: " << error.what();
  } catch (const StorageError&) {
  }
  EXPECT_EQ(store->FindAddressByCode("Nul0001"), std::nullopt);
  // In a batch's lists too, where it fails the whole batch.
  EXPECT_THROW(store->InsertBatch(
                   {{"Nul0002", "t.cn", "http://x.com/"}, {"Nul0003", "t.cn", std::string("http://x.com/\0evil", 18)}}),
               StorageError);
  EXPECT_EQ(Query("SELECT count(*) FROM links"), "0");
}

}  // namespace
