#include "local_backend.h"

#include "code_minting.h"
#include "gbk_messages.h"
#include "relay_log.h"
#include "storage_refusal.h"

namespace {

// At 7 characters a random code meets a taken one about once in a million
// mints when the table holds millions of links, so running out of tries
// means something else is wrong. Every few collisions the code grows.
constexpr int MaxAttempts = 8;
constexpr int AttemptsPerLength = 3;

}  // namespace

LocalBackend::LocalBackend(LinkStore& store, std::string publicBase, size_t codeLength)
    : store_(store), publicBase_(std::move(publicBase)), codeLength_(codeLength) {}

Checked<std::string> LocalBackend::Shorten(const std::string& type, const std::string& address,
                                           NewLinkGate& gate) {
  try {
    if (auto code = store_.FindCodeByTypeAndAddress(type, address)) return publicBase_ + *code;
    if (auto refusal = gate.Admit()) return *refusal;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
      const std::string code = MintCode(codeLength_ + static_cast<size_t>(attempt / AttemptsPerLength));
      InsertResult result = store_.Insert({code, type, address});
      switch (result.outcome) {
        case InsertResult::Outcome::Inserted:
          gate.Stored();
          return publicBase_ + code;
        case InsertResult::Outcome::AddressTaken:
          return publicBase_ + result.existingCode;
        case InsertResult::Outcome::CodeTaken:
          break;
      }
    }
    LogLine("no free code after " + std::to_string(MaxAttempts) + " attempts");
    return Refusal{500, message::NoFreeCode};
  } catch (const StorageError& error) {
    // The gate logs it, once for a run of failures rather than per request.
    gate.StorageFailed(error);
    return StorageRefusal(error);
  }
}
