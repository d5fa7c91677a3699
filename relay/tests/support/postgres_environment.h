// The one PostgreSQL cluster that all tests of a test program share,
// started before the first test and removed after the last (link
// postgres_test_main.cpp instead of gtest_main).
#pragma once

#include <gtest/gtest.h>

#include "postgres_cluster.h"

// The shared cluster, or nullptr when it is not running.
PostgresCluster* SharedPostgres();

// Whether a PostgreSQL server is installed at all.
bool PostgresInstalled();

// Skips the test where no server is installed (scripts/setup.sh installs
// one, so CI never skips); fails it where the cluster did not start.
#define REQUIRE_POSTGRES()                                                                            \
  do {                                                                                                \
    if (!PostgresInstalled()) GTEST_SKIP() << "no PostgreSQL server installed (apt-get install postgresql)"; \
    if (SharedPostgres() == nullptr) GTEST_FAIL() << "the test cluster did not start";               \
  } while (false)
