#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "storage/postgres/connection_uri.h"

namespace {

// What libpq itself reads as the password of `uri`, "" for none.
std::string LibpqPassword(const std::string& uri) {
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), nullptr);
  std::string password;
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
    if ((std::string(option->keyword) == "password" || std::string(option->keyword) == "sslpassword") &&
        option->val != nullptr) {
      password += option->val;
    }
  }
  PQconninfoFree(options);
  return password;
}

TEST(IsConnectionUri, TellsAServerFromAFile) {
  for (const char* uri : {"postgresql://h/d", "postgres://h/d", "postgresql:///d", "postgresql://"}) {
    EXPECT_TRUE(IsConnectionUri(uri)) << uri;
  }
  for (const char* file : {"links.db", "/var/lib/links.db", "postgresql:/h", "POSTGRESQL://h/d", "./postgres://x",
                           "host=localhost dbname=links", ""}) {
    EXPECT_FALSE(IsConnectionUri(file)) << file;
  }
}

TEST(PrintableConnectionUri, DropsEveryPasswordAndKeepsTheRest) {
  const struct {
    const char* uri;
    const char* printable;
  } cases[] = {
      {"postgresql://relay@db.example:5432/links", "postgresql://relay@db.example:5432/links"},
      {"postgresql://relay:s3cret@db.example:5432/links", "postgresql://relay@db.example:5432/links"},
      {"postgres://relay:s3cret@db.example/links", "postgres://relay@db.example/links"},
      {"postgresql://:s3cret@db.example/links", "postgresql://db.example/links"},
      {"postgresql://relay:@db.example/links", "postgresql://relay@db.example/links"},
      {"postgresql://relay:p%40ss:w?rd#x@db.example/links", "postgresql://relay@db.example/links"},
      {"postgresql://db.example/links?password=s3cret", "postgresql://db.example/links"},
      {"postgresql://db.example/links?sslmode=verify-full&password=s3cret&connect_timeout=3",
       "postgresql://db.example/links?sslmode=verify-full&connect_timeout=3"},
      {"postgresql://db.example/links?pass%77ord=s3cret&sslpassword=k3y", "postgresql://db.example/links"},
      {"postgresql://db.example/links?pass%zzord=s3cret&sslmode=require", "postgresql://db.example/links?sslmode=require"},
      {"postgresql:///links?host=/run/postgresql", "postgresql:///links?host=/run/postgresql"},
      {"postgresql://%2Frun%2Fpostgresql/links", "postgresql://%2Frun%2Fpostgresql/links"},
      {"postgresql://relay@[::1]:5433,db2.example:5432/links?target_session_attrs=read-write",
       "postgresql://relay@[::1]:5433,db2.example:5432/links?target_session_attrs=read-write"},
      // An '@' after the first '/' is no user part, as libpq reads it.
      {"postgresql://db.example/links?application_name=a@b", "postgresql://db.example/links?application_name=a@b"},
      {"postgresql://", "postgresql://"},
      {"/var/lib/links.db", "/var/lib/links.db"},
  };
  for (const auto& c : cases) {
    const std::string printable = PrintableConnectionUri(c.uri);
    EXPECT_EQ(printable, c.printable) << c.uri;
    EXPECT_EQ(LibpqPassword(printable), "") << c.uri;
  }
}

TEST(ConnectionUriHasPassword, AgreesWithLibpq) {
  const struct {
    const char* uri;
    bool hasPassword;
  } cases[] = {
      {"postgresql://relay@db.example/links", false},
      {"postgresql://relay:s3cret@db.example/links", true},
      {"postgresql://relay:@db.example/links", false},  // empty: libpq sends none
      {"postgresql://db.example/links?password=s3cret", true},
      {"postgresql://db.example/links?pass%77ord=s3cret", true},
      {"postgresql://db.example/links?sslpassword=k3y", true},
      {"postgresql://db.example/links?passfile=/etc/relay/pgpass", false},
      {"postgresql:///links?host=/run/postgresql", false},
      {"links.db", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionUriHasPassword(c.uri), c.hasPassword) << c.uri;
    if (IsConnectionUri(c.uri)) {
      EXPECT_EQ(!LibpqPassword(c.uri).empty(), c.hasPassword) << c.uri;
    }
  }
}

TEST(ConnectionUriError, RefusesWhatLibpqCannotReadWithoutQuotingAPassword) {
  for (const char* good : {"postgresql://relay@db.example:5432/links?sslmode=require", "postgresql:///links",
                           "postgres://%2Frun%2Fpostgresql/links", "links%zz.db", "/var/lib/relay/50%.db"}) {
    EXPECT_EQ(ConnectionUriError(good), "") << good;
  }
  const struct {
    const char* uri;
    const char* hint;
  } bad[] = {
      {"postgresql://relay:s3cr%zzet@db.example/links", "%-escape"},
      {"postgresql://relay:s3cr%00et@db.example/links", "%00"},
      {"postgresql://db.example/links?colour=red", "libpq cannot read the connection URI: "},
      {"postgresql://db.example/links?sslmode", "libpq cannot read the connection URI: "},
      {"postgresql://[::1/links", "libpq cannot read the connection URI: "},
  };
  for (const auto& c : bad) {
    const std::string error = ConnectionUriError(c.uri);
    EXPECT_NE(error.find(c.hint), std::string::npos) << c.uri << ": " << error;
    EXPECT_EQ(error.find("s3cr"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
