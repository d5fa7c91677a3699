// main() of the test programs that need a PostgreSQL server.
#include <cstdio>
#include <memory>

#include "postgres_environment.h"

namespace {

// Stays null when no server is installed or the constructor throws, which is what SharedPostgres()
// reports as nullptr.
std::unique_ptr<PostgresCluster> cluster;

class PostgresEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (!PostgresInstalled()) {
      std::printf("no PostgreSQL server installed: its tests are skipped\n");
      return;
    }
    try {
      cluster = std::make_unique<PostgresCluster>();
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
  }
  // Ends the cluster while main() still runs, not during static destruction.
  void TearDown() override { cluster.reset(); }
};

}  // namespace

PostgresCluster* SharedPostgres() { return cluster.get(); }

bool PostgresInstalled() { return !PostgresCluster::ServerDirectory().empty(); }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // googletest takes ownership of the environment and deletes it, so it must come from new.
  testing::AddGlobalTestEnvironment(new PostgresEnvironment);
  return RUN_ALL_TESTS();
}
