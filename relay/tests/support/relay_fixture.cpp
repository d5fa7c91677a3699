/*
 * Serves a relay from a background thread of the test process and offers short HTTP calls against
 * it. The constructor binds and then starts the thread; Stop ends serving and joins it, and the
 * destructor does the same if the test did not.
 */
#include "relay_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "http_client.h"
#include "wiring/engine_setup.h"

RelayConfig TestConfig(const TempDirectory& directory) {
  RelayConfig config;
  config.listen = {"127.0.0.1", 0};
  config.databasePath = directory.File("links.db");
  config.syncMode = SyncMode::Normal;
  config.threads = 16;
  return config;
}

RunningRelay::RunningRelay(const RelayConfig& config)
    : relay_(std::make_unique<RelayInstance>(config, *OpenEngine(config, EngineAccess::Create))) {
  // Binding comes before the thread starts, so a failure can throw without leaving a joinable
  // thread, whose destruction would terminate the program.
  if (relay_->Bind() != 0) throw std::runtime_error("cannot bind the test relay");
  serving_ = std::thread([this] { served_ = relay_->Serve(); });
}

RunningRelay::~RunningRelay() { Stop(); }

bool RunningRelay::Stop() {
  // Once joined, the thread is no longer joinable, so a repeated Stop just returns the stored
  // result. The join also makes reading served_ free of a race.
  if (serving_.joinable()) {
    relay_->Stop();
    serving_.join();
  }
  return served_;
}

std::unique_ptr<HttpClient> RunningRelay::Client() const { return std::make_unique<HttpClient>(port()); }

std::optional<HttpReply> RunningRelay::PostForm(const std::string& body, const std::string& contentType) const {
  return Client()->Post("/url.php", body, contentType);
}

std::optional<HttpReply> RunningRelay::Get(const std::string& path) const { return Client()->Get(path); }

int StatusOf(int port, const std::string& method, const std::string& path) {
  HttpClient client(port);
  const auto reply = client.Send(method, path);
  return reply ? reply->status : 0;
}

std::string PathOf(const std::string& link) {
  const size_t scheme = link.find("://");
  const size_t path = link.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? "/" : link.substr(path);
}
