// Many clients posting addresses to a relay (or to nginx in front of
// relays) at once, as many users of the program would, and checking
// afterwards what came back. Bounded in count and time.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

// What became of one post.
struct PostOutcome {
  int status = 0;     // the last answer's; 0: none came
  std::string body;   // the last answer's body: the link for a 200
  std::string relay;  // the X-Relay header of the last answer: who answered
  int unavailable = 0;          // 503 answers before the last one
  std::string unavailableBody;  // the body of the last of those
};

// Counters that a test may watch while the load runs.
struct LoadProgress {
  std::atomic<size_t> answered{0};     // posts answered 200
  std::atomic<size_t> unavailable{0};  // 503 answers
  std::atomic<size_t> other{0};        // any other answer, or none
};

struct LoadSettings {
  int clients = 64;
  // A 503 means "try again soon": the address is posted again after this
  // pause, as a user would, until `deadline` has passed.
  std::chrono::milliseconds retryPause{50};
  std::chrono::seconds deadline{120};
  // When set, no client posts an address from index `gateIndex` on before
  // `*gate` is true (or the deadline has passed): a test can be sure that
  // posts are still to come when it breaks something.
  const std::atomic<bool>* gate = nullptr;
  size_t gateIndex = 0;
};

// Posts every address of `addresses` once as form `url=ADDRESS&type=t.cn`
// to 127.0.0.1:`port`, client c of `settings.clients` taking addresses c,
// c + clients, ... in turn over one kept-alive connection. Answers one
// outcome per address, in the same order.
std::vector<PostOutcome> PostAddresses(int port, const std::vector<std::string>& addresses, LoadProgress& progress,
                                       const LoadSettings& settings = {});

// The addresses of `addresses` whose link redirects wrongly through
// 127.0.0.1:`port` (not a 301 to the address), each with what came; asked
// by `clients` at once. `links` maps each address to its link.
std::vector<std::string> WrongRedirects(int port, const std::map<std::string, std::string>& links, int clients = 32);
