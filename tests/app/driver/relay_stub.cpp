/*
 * Answers relay requests from their form fields and a running number, behind a gate that tests can
 * close. The gate is a manual-reset event that starts open: Hold closes it for all later answers,
 * and Release or the destructor lets every waiting one go. Forms reads the same fields back from
 * the requests the server has recorded.
 */
#include "relay_stub.h"

#include "bytes.h"

namespace {

constexpr int RelayPort = 18086;

// Matches the key only at the start or after '&', so it cannot hit the tail of a longer name. In
// "url=a&type=b", "&type=" is found at 5, and stepping over the '&' and the key gives 11, the "b".
// A missing field gives an empty string, and values stay percent-encoded.
std::string Field(const std::string& form, const std::string& name) {
  const std::string key = name + "=";
  size_t start = form.rfind(key, 0) == 0 ? 0 : form.find("&" + key);
  if (start == std::string::npos) return "";
  if (start != 0) ++start;
  start += key.size();
  const size_t end = form.find('&', start);
  return form.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

RelayStub::RelayStub()
    : server_(RelayPort) {
  server_.AnswerOthers([this](const StubRequest& request) {
    // The wait ends after 60 seconds even if nobody calls Release, and the answer is then sent
    // anyway.
    WaitForSingleObject(released_.handle, 60000);
    const int number = ++answered_;
    return AnswerBody(BytesOf("http://" + Field(request.body, "type") + "/" + std::to_string(number)));
  });
}

RelayStub::~RelayStub() {
  // Answers still waiting must finish before the server joins their threads.
  SetEvent(released_.handle);
}

void RelayStub::Hold() { ResetEvent(released_.handle); }
void RelayStub::Release() { SetEvent(released_.handle); }

std::vector<RelayForm> RelayStub::Forms() const {
  std::vector<RelayForm> forms;
  for (const StubRequest& request : server_.Requests()) {
    forms.push_back({Field(request.body, "url"), Field(request.body, "type")});
  }
  return forms;
}
