/*
 * Spreads a list over client threads, each with its own connection, and gathers the results after
 * joining them all. Posting repeats an address while the answer is 503 and the shared deadline has
 * not passed, and updates the progress counters as it goes. The redirect check makes one request
 * per link and reports just those that fail.
 */
#include "link_load.h"

#include <mutex>
#include <thread>

#include "http_client.h"
#include "relay_fixture.h"
#include "wait_until.h"

namespace {

// The last of the addresses nginx tried ("127.0.0.1:1, 127.0.0.1:2").
std::string AnsweringRelay(const std::string& upstreams) {
  const size_t comma = upstreams.rfind(", ");
  return comma == std::string::npos ? upstreams : upstreams.substr(comma + 2);
}

}  // namespace

std::vector<PostOutcome> PostAddresses(int port, const std::vector<std::string>& addresses, LoadProgress& progress,
                                       const LoadSettings& settings) {
  // Sized before the threads start and never resized, so each client writes its own elements
  // without a lock.
  std::vector<PostOutcome> outcomes(addresses.size());
  // One point in time for all clients and addresses, not a new allowance for each post.
  const auto giveUp = std::chrono::steady_clock::now() + settings.deadline;
  std::vector<std::thread> clients;
  for (int c = 0; c < settings.clients; ++c) {
    clients.emplace_back([&, c] {
      HttpClient client(port);
      // With 64 clients, client 3 takes indexes 3, 67, 131 and so on, so no index is taken twice;
      // clients beyond the number of addresses post nothing.
      for (size_t i = static_cast<size_t>(c); i < addresses.size(); i += static_cast<size_t>(settings.clients)) {
        PostOutcome& outcome = outcomes[i];
        if (settings.gate != nullptr && i >= settings.gateIndex) {
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
          WaitUntil([&] { return settings.gate->load(); }, left, std::chrono::milliseconds(1));
        }
        for (;;) {
          // The address goes in as it is, without percent-encoding, so it must not contain '&',
          // '%' or '+'.
          const auto reply = client.Post("/url.php", "url=" + addresses[i] + "&type=t.cn", FormType);
          outcome.status = reply ? reply->status : 0;
          outcome.body = reply ? reply->body : "";
          outcome.relay = reply ? AnsweringRelay(reply->Header("X-Relay")) : "";
          // No answer counts as status 0 and ends the loop too; only a 503 is tried again.
          if (outcome.status != 503) break;
          ++progress.unavailable;
          if (std::chrono::steady_clock::now() >= giveUp) break;
          // Reached only when another post follows, so a 503 that is the final answer is not
          // counted here.
          ++outcome.unavailable;
          outcome.unavailableBody = outcome.body;
          std::this_thread::sleep_for(settings.retryPause);
        }
        ++(outcome.status == 200 ? progress.answered : progress.other);
      }
    });
  }
  for (auto& client : clients) client.join();
  return outcomes;
}

std::vector<std::string> WrongRedirects(int port, const std::map<std::string, std::string>& links, int clients) {
  // Copied into a vector because the clients pick their links by index.
  const std::vector<std::pair<std::string, std::string>> all(links.begin(), links.end());
  std::vector<std::string> wrong;
  std::mutex mutex;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      HttpClient client(port);
      for (size_t i = static_cast<size_t>(c); i < all.size(); i += static_cast<size_t>(clients)) {
        const auto& [address, link] = all[i];
        const auto reply = client.Get(PathOf(link));
        if (reply && reply->status == 301 && reply->Header("Location") == address) continue;
        // Taken for failures only; they are listed in the order they are found, not in the order
        // of links.
        std::lock_guard lock(mutex);
        wrong.push_back(address + " (" + link + "): " +
                        (reply ? std::to_string(reply->status) + " to " + reply->Header("Location") : "no answer"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return wrong;
}
