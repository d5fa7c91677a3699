/*
 * Runs A-record lookups on one thread around a c-ares channel. Lookup hands a request to Submit,
 * which queues it under a mutex and wakes the thread through an eventfd; the thread sends what the
 * in-flight limit allows, polls the sockets c-ares has reported, and passes each answer to the
 * request's callback. The channel is used outside that thread only before it starts and after it
 * is joined, so it needs no lock. A slow callback holds up all other lookups.
 */
#include "screening/dns_lookups.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

constexpr int MaxAddressRecords = 32;
// Lookups sent and not yet answered, at most: their answers arrive in one
// burst on one socket, and a burst larger than its receive buffer (some
// 280 datagrams at Linux's default) would be dropped and time out. The
// rest wait their turn, a round trip each.
constexpr std::size_t MaxInFlight = 200;
// A larger receive buffer where the system allows it (net.core.rmem_max).
constexpr int ReceiveBufferBytes = 1 << 20;

// Moves from submitted_ to waiting_ and then to the heap, where c-ares holds it by a bare pointer
// until Answered takes it back. The count pointer is null until the request is sent.
struct Request {
  std::string name;
  std::function<void(const DnsAnswer&)> done;
  std::size_t* inFlight = nullptr;  // the loop's count, taken back when answered
};

// The answer starts out as Failed, so each return that leaves the status alone reports a failure;
// a lookup ended by ares_destroy comes out that way.
DnsAnswer ReadAnswer(int status, const unsigned char* answer, int length) {
  DnsAnswer read;
  if (status == ARES_ENOTFOUND || status == ARES_ENODATA) {
    read.status = DnsAnswer::Status::NotFound;
    return read;
  }
  if (status == ARES_ETIMEOUT) {
    read.status = DnsAnswer::Status::TimedOut;
    return read;
  }
  if (status != ARES_SUCCESS) return read;
  ares_addrttl records[MaxAddressRecords];
  // Goes in as the capacity of the array and comes back as the number of records filled in, so an
  // answer yields at most 32 addresses.
  int count = MaxAddressRecords;
  const int parsed = ares_parse_a_reply(answer, length, nullptr, records, &count);
  if (parsed == ARES_ENODATA) {
    read.status = DnsAnswer::Status::NotFound;
    return read;
  }
  if (parsed != ARES_SUCCESS) return read;
  read.status = count > 0 ? DnsAnswer::Status::Found : DnsAnswer::Status::NotFound;
  // -1 means no TTL seen yet. TTLs of 300, 60 and 120 leave 300, 60 and 60 in turn; with no record
  // it stays -1 and is raised to 0 below.
  int least = -1;
  for (int i = 0; i < count; ++i) {
    read.addresses.push_back(ntohl(records[i].ipaddr.s_addr));
    least = least < 0 ? records[i].ttl : std::min(least, records[i].ttl);
  }
  read.ttl = std::chrono::seconds(std::max(least, 0));
  return read;
}

}  // namespace

class DnsLookups::Loop {
 public:
  Loop(const std::string& server, std::chrono::milliseconds timeout) {
    // Runs once for the process, at the first Loop; the result is kept, so after a failure each
    // later Loop throws as well.
    static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialised != ARES_SUCCESS) throw std::runtime_error("cannot start c-ares");
    ares_options options{};
    options.timeout = static_cast<int>(timeout.count());
    options.tries = 1;
    options.sock_state_cb = &Loop::SocketState;
    // c-ares keeps this pointer, so a Loop must stay at one address for its whole life.
    options.sock_state_cb_data = this;
    options.socket_receive_buffer_size = ReceiveBufferBytes;
    const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB | ARES_OPT_SOCK_RCVBUF;
    if (const int rc = ares_init_options(&channel_, &options, mask); rc != ARES_SUCCESS) {
      throw std::runtime_error(std::string("cannot set up DNS lookups: ") + ares_strerror(rc));
    }
    if (!server.empty()) {
      if (const int rc = ares_set_servers_ports_csv(channel_, server.c_str()); rc != ARES_SUCCESS) {
        // A constructor that throws gets no destructor call, so the channel has to be released by
        // hand here and below.
        ares_destroy(channel_);
        throw std::runtime_error("cannot use DNS server " + server + ": " + ares_strerror(rc));
      }
    }
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
      ares_destroy(channel_);
      throw std::runtime_error("cannot set up DNS lookups: no eventfd");
    }
    // Comes last, because Run uses the channel and the eventfd from its first pass.
    thread_ = std::thread([this] { Run(); });
  }

  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Without this the thread would see stopping_ only when its poll ends, which can take a
    // second. The join must follow before the channel and the eventfd go, as the thread uses both.
    Wake();
    thread_.join();
    // Calls back every lookup still in flight (ARES_EDESTRUCTION).
    ares_destroy(channel_);
    close(wake_);
  }

  void Submit(Request request) {
    {
      std::lock_guard lock(mutex_);
      submitted_.push_back(std::move(request));
    }
    Wake();
  }

 private:
  // c-ares calls this when its interest in a socket changes. Neither flag set means it is done
  // with the socket, which must leave the map before the next poll.
  static void SocketState(void* data, ares_socket_t socket, int readable, int writable) {
    auto* loop = static_cast<Loop*>(data);
    if (!readable && !writable) {
      loop->sockets_.erase(socket);
      return;
    }
    loop->sockets_[socket] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  }

  // Takes back ownership of the request, so it is freed even if the callback throws. The answer's
  // bytes belong to c-ares and are read before this returns.
  static void Answered(void* argument, int status, int, unsigned char* answer, int length) {
    std::unique_ptr<Request> request(static_cast<Request*>(argument));
    --*request->inFlight;
    request->done(ReadAnswer(status, answer, length));
  }

  // Wakes add up in the eventfd's counter. A write refused because the counter is full loses
  // nothing, since the descriptor is readable then anyway.
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  }

  void Run() {
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Requests are only moved under the lock; sending and callbacks happen outside it, so
        // Submit does not wait for them.
        for (Request& request : submitted_) waiting_.push_back(std::move(request));
        submitted_.clear();
      }
      while (inFlight_ < MaxInFlight && !waiting_.empty()) {
        auto* owned = new Request(std::move(waiting_.front()));
        waiting_.pop_front();
        owned->inFlight = &inFlight_;
        // Counted before the query is made, because c-ares may call Answered from within
        // ares_query, and that takes the count down again.
        ++inFlight_;
        ares_query(channel_, owned->name.c_str(), ns_c_in, ns_t_a, &Loop::Answered, owned);
      }
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      // Polls a copy of the map, since SocketState may change the map while the events are being
      // processed. Index 0 is always the eventfd.
      for (const auto& [socket, events] : sockets_) polled.push_back(pollfd{socket, events, 0});
      timeval longest{1, 0};
      timeval wait{};
      const timeval* next = ares_timeout(channel_, &longest, &wait);
      // Rounds up to whole milliseconds: 1500 microseconds become 2 ms. Rounding down would end
      // the poll just before a lookup's time is over and make the loop spin.
      const int waitMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
      const int ready = poll(polled.data(), polled.size(), waitMs);
      if (ready < 0) continue;
      // One read clears the counter however many wakes it holds; left unread, it would end each
      // later poll at once.
      if (polled[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
      }
      bool processed = false;
      for (size_t i = 1; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        // Errors and hang-ups are passed on as readable, so that c-ares meets the error when it
        // reads and can deal with the socket.
        const bool in = polled[i].revents & (POLLIN | POLLERR | POLLHUP);
        const bool out = polled[i].revents & POLLOUT;
        ares_process_fd(channel_, in ? polled[i].fd : ARES_SOCKET_BAD, out ? polled[i].fd : ARES_SOCKET_BAD);
        processed = true;
      }
      // Also gives up the lookups whose time is over.
      if (!processed) ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
  }

  ares_channel channel_ = nullptr;
  int wake_ = -1;
  std::map<ares_socket_t, short> sockets_;  // the loop thread's only, as the two below
  std::deque<Request> waiting_;
  std::size_t inFlight_ = 0;
  // Guards submitted_ and stopping_, the members that other threads share with the running loop.
  std::mutex mutex_;
  std::vector<Request> submitted_;
  bool stopping_ = false;
  std::thread thread_;
};

DnsLookups::DnsLookups(const std::string& server, std::chrono::milliseconds timeout)
    : loop_(std::make_unique<Loop>(server, timeout)) {}

// Defined here, where Loop is a complete type, as unique_ptr needs in order to delete it.
DnsLookups::~DnsLookups() = default;

// Returns once the request is queued; `done` may already have run on the loop's thread by then.
void DnsLookups::Lookup(std::string name, std::function<void(const DnsAnswer&)> done) {
  loop_->Submit({std::move(name), std::move(done)});
}
