#include "service/local_backend.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/awaited.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "service/code_minting.h"
#include "storage/storage_refusal.h"

namespace {

// At 7 characters a random code meets a taken one about once in a million
// mints when the table holds millions of links, so running out of tries
// means something else is wrong. Every few collisions the code grows.
constexpr int MaxAttempts = 8;
constexpr int AttemptsPerLength = 3;

}  // namespace

LocalBackend::LocalBackend(LinkStore& store, std::string publicBase, size_t codeLength)
    : store_(store), publicBase_(std::move(publicBase)), codeLength_(codeLength) {}

std::string LocalBackend::MintFor(int attempt) const {
  return MintCode(codeLength_ + static_cast<size_t>(attempt / AttemptsPerLength));
}

struct LocalBackend::Minting {
  std::string type;
  std::string address;
  std::shared_ptr<NewLinkChecks> checks;
  LinkBackend::LinkDone done;

  // Logged by the checks, once for a run of failures rather than per request.
  void Failed(const StorageError& error) const {
    checks->StorageFailed(error);
    done(StorageRefusal(error));
  }
};

Checked<std::string> LocalBackend::Shorten(const std::string& type, const std::string& address,
                                           NewLinkChecks& checks) {
  // Not owned: the checks outlive the wait.
  const std::shared_ptr<NewLinkChecks> borrowed(&checks, [](NewLinkChecks*) {});
  return Awaited<Checked<std::string>>([&](LinkDone done) { ShortenLater(type, address, borrowed, std::move(done)); });
}

void LocalBackend::ShortenLater(const std::string& type, const std::string& address,
                                std::shared_ptr<NewLinkChecks> checks, LinkDone done) {
  auto minting = std::make_shared<const Minting>(Minting{type, address, std::move(checks), std::move(done)});
  try {
    // Where the insert's conflict answers a repeat, a look-up ahead of it
    // is only for an address the cap or the quota might refuse.
    if (!store_.InsertTellsRepeats() || !minting->checks->AdmitUnseen()) {
      if (auto code = store_.FindCodeByTypeAndAddress(type, address)) return minting->done(publicBase_ + *code);
      if (auto refusal = minting->checks->Admit()) return minting->done(*refusal);
    }
  } catch (const StorageError& error) {
    return minting->Failed(error);
  }
  InsertAttempt(std::move(minting), 0);
}

void LocalBackend::InsertAttempt(std::shared_ptr<const Minting> minting, int attempt) {
  if (attempt == MaxAttempts) {
    LogLine("no free code after " + std::to_string(MaxAttempts) + " attempts");
    return minting->done(Refusal{500, message::NoFreeCode});
  }
  std::string code = MintFor(attempt);
  StoredLink link{code, minting->type, minting->address, minting->checks->CreatorMark()};
  store_.InsertLater(link, [this, minting, attempt, code = std::move(code)](std::exception_ptr failure,
                                                                             InsertResult result) {
    try {
      if (failure) std::rethrow_exception(failure);
      switch (result.outcome) {
        case InsertResult::Outcome::Inserted:
          minting->checks->Stored();
          return minting->done(publicBase_ + code);
        case InsertResult::Outcome::AddressTaken:
          return minting->done(publicBase_ + result.existingCode);
        case InsertResult::Outcome::CodeTaken:
          return InsertAttempt(minting, attempt + 1);
      }
    } catch (const StorageError& error) {
      return minting->Failed(error);
    } catch (const std::exception& error) {
      // On the store's thread nobody above would catch it.
      LogLine(std::string("request failed: ") + error.what());
      minting->done(Refusal{500, message::ServerError});
    }
  });
}

std::vector<Checked<std::string>> LocalBackend::ShortenBatch(const std::string& type, std::span<const LinkWish> wishes,
                                                             std::span<NewLinkChecks* const> checks) {
  // Each plain address once, in the order first seen, through the checks
  // of its first line; repeats share its answer. A named or ending wish is
  // one of its own, whatever its address.
  struct Pending {
    const LinkWish* wish;
    NewLinkChecks* checks;
  };
  std::vector<Pending> distinct;
  std::vector<size_t> distinctOf(wishes.size());
  std::unordered_map<std::string_view, size_t> seen;
  for (size_t i = 0; i < wishes.size(); ++i) {
    if (!wishes[i].shared()) {
      distinctOf[i] = distinct.size();
      distinct.push_back({&wishes[i], checks[i]});
      continue;
    }
    const auto [at, isNew] = seen.try_emplace(wishes[i].address, distinct.size());
    if (isNew) distinct.push_back({&wishes[i], checks[i]});
    distinctOf[i] = at->second;
  }

  std::vector<std::optional<Checked<std::string>>> answers(distinct.size());
  try {
    std::vector<std::string> plainAddresses;
    std::vector<size_t> plainOf;
    for (size_t d = 0; d < distinct.size(); ++d) {
      if (!distinct[d].wish->shared()) continue;
      plainAddresses.push_back(distinct[d].wish->address);
      plainOf.push_back(d);
    }
    const std::vector<std::optional<std::string>> known = store_.FindCodesByTypeAndAddresses(type, plainAddresses);
    for (size_t k = 0; k < plainOf.size(); ++k) {
      if (known.at(k)) answers[plainOf[k]] = publicBase_ + *known[k];
    }
    std::vector<size_t> unlinked;
    for (size_t d = 0; d < distinct.size(); ++d) {
      if (answers[d]) continue;
      if (auto refusal = distinct[d].checks->Admit()) {
        answers[d] = *refusal;
      } else {
        unlinked.push_back(d);
      }
    }
    // Each round is one transaction; only links whose new code was taken
    // go on to the next round, with new codes. A taken name is that line's
    // answer: it is what was asked for.
    for (int attempt = 0; attempt < MaxAttempts && !unlinked.empty(); ++attempt) {
      std::vector<StoredLink> batch;
      for (size_t d : unlinked) {
        const LinkWish& wish = *distinct[d].wish;
        const bool named = !wish.name.empty();
        batch.push_back({named ? wish.name : MintFor(attempt), type, wish.address, distinct[d].checks->CreatorMark(),
                         named, wish.end});
      }
      const std::vector<InsertResult> results = store_.InsertBatch(batch);
      std::vector<size_t> codeTaken;
      for (size_t i = 0; i < batch.size(); ++i) {
        const size_t d = unlinked[i];
        switch (results.at(i).outcome) {
          case InsertResult::Outcome::Inserted:
            distinct[d].checks->Stored();
            answers[d] = publicBase_ + batch[i].code;
            break;
          case InsertResult::Outcome::AddressTaken:
            answers[d] = publicBase_ + results[i].existingCode;
            break;
          case InsertResult::Outcome::CodeTaken:
            if (batch[i].named) {
              answers[d] = Refusal{409, message::NameTaken};
            } else {
              codeTaken.push_back(d);
            }
            break;
        }
      }
      unlinked.swap(codeTaken);
    }
    if (!unlinked.empty()) {
      LogLine("no free code after " + std::to_string(MaxAttempts) + " attempts for " + std::to_string(unlinked.size()) +
              " addresses of a batch");
      for (size_t d : unlinked) answers[d] = Refusal{500, message::NoFreeCode};
    }
  } catch (const StorageError& error) {
    // One failure of the store, told once, as a single link's would be.
    bool told = false;
    for (size_t d = 0; d < answers.size(); ++d) {
      if (answers[d]) continue;
      if (!told) distinct[d].checks->StorageFailed(error);
      told = true;
      answers[d] = StorageRefusal(error);
    }
  }

  std::vector<Checked<std::string>> links;
  links.reserve(wishes.size());
  for (size_t d : distinctOf) links.push_back(*answers[d]);
  return links;
}
