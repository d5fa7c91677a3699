#include "fake_wininet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifndef _WIN32
#include "http/wininet_library.h"
#endif

namespace {

FakeWinInet* living = nullptr;

// Handles are the addresses of these, so they are never null and never alike.
char handles[4];
constexpr const char* RoleNames[] = {"?", "internet", "connection", "request"};

InternetHandle HandleOf(int role) { return &handles[role]; }

int RoleOf(InternetHandle handle) {
  for (int role = 1; role <= 3; ++role) {
    if (handle == &handles[role]) return role;
  }
  return 0;
}

std::string Name(InternetHandle handle) {
  if (!handle) return "null";
  const int role = RoleOf(handle);
  std::string name = RoleNames[role];
  if (role && living->closed.count(role)) name += "(closed)";
  return name;
}

std::string TextOrNull(const char* text) { return text ? Quoted(text) : "null"; }
std::string Hex(Dword value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}
std::string NumberAt(const Dword* value) {
  if (!value) return "null";
  std::string shown = "&";
  return shown += std::to_string(*value);
}

// A handle that is open and of the role the function expects.
bool Usable(InternetHandle handle, int role) { return RoleOf(handle) == role && !living->closed.count(role); }

void Log(const std::string& line) { living->calls.push_back(line); }
bool Fails(const char* function) { return living->failing.count(function) > 0; }

InternetHandle TESSARO_STDCALL OpenFake(const char* agent, Dword accessType, const char* proxyList,
                                        const char* proxyBypass, Dword flags) {
  Log(std::string("InternetOpenA(") + TextOrNull(agent) + ", " + std::to_string(accessType) + ", " +
      TextOrNull(proxyList) + ", " + TextOrNull(proxyBypass) + ", " + std::to_string(flags) + ")");
  if (Fails("InternetOpenA")) return nullptr;
  living->closed.erase(1);
  return HandleOf(1);
}

InternetHandle TESSARO_STDCALL ConnectFake(InternetHandle internet, const char* serverName, std::uint16_t port,
                                           const char* userName, const char* password, Dword service, Dword flags,
                                           std::uintptr_t context) {
  Log("InternetConnectA(" + Name(internet) + ", " + TextOrNull(serverName) + ", " + std::to_string(port) + ", " +
      TextOrNull(userName) + ", " + TextOrNull(password) + ", " + std::to_string(service) + ", " +
      std::to_string(flags) + ", " + std::to_string(context) + ")");
  if (Fails("InternetConnectA") || !Usable(internet, 1)) return nullptr;
  living->closed.erase(2);
  return HandleOf(2);
}

InternetHandle TESSARO_STDCALL OpenRequestFake(InternetHandle connection, const char* verb, const char* objectName,
                                               const char* version, const char* referrer, const char** acceptTypes,
                                               Dword flags, std::uintptr_t context) {
  Log("HttpOpenRequestA(" + Name(connection) + ", " + TextOrNull(verb) + ", " + TextOrNull(objectName) + ", " +
      TextOrNull(version) + ", " + TextOrNull(referrer) + ", " + (acceptTypes ? "accept types" : "null") + ", " +
      Hex(flags) + ", " + std::to_string(context) + ")");
  if (Fails("HttpOpenRequestA") || !Usable(connection, 2)) return nullptr;
  living->closed.erase(3);
  return HandleOf(3);
}

WinBool TESSARO_STDCALL SetOptionFake(InternetHandle handle, Dword option, const void* value, Dword valueLength) {
  Dword number = 0;
  if (value && valueLength == sizeof number) std::memcpy(&number, value, sizeof number);
  const std::string shown = !value ? "null" : valueLength == sizeof number ? NumberAt(&number) : "buffer";
  Log("InternetSetOptionA(" + Name(handle) + ", " + std::to_string(option) + ", " + shown + ", " +
      std::to_string(valueLength) + ")");
  return !Fails("InternetSetOptionA") && Usable(handle, 3);
}

WinBool TESSARO_STDCALL SendFake(InternetHandle request, const char* headers, Dword headersLength,
                                 const void* optional, Dword optionalLength) {
  const auto* data = static_cast<const std::uint8_t*>(optional);
  living->sentHeaders = headers ? Text(headers, headersLength) : Text();
  living->sentData = data ? Bytes(data, data + optionalLength) : Bytes();
  const std::string dataText(living->sentData.begin(), living->sentData.end());
  Log("HttpSendRequestA(" + Name(request) + ", " + (headers ? Quoted(living->sentHeaders) : "null") + ", " +
      std::to_string(headersLength) + ", " + (data ? Quoted(dataText) : "null") + ", " +
      std::to_string(optionalLength) + ")");
  if (Fails("HttpSendRequestA") || !Usable(request, 3)) {
    living->pending.clear();  // nothing sent, nothing to read
    living->pendingOffset = 0;
    return 0;
  }
  return 1;
}

WinBool TESSARO_STDCALL ReadFake(InternetHandle request, void* buffer, Dword bytesToRead, Dword* bytesRead) {
  Log("InternetReadFile(" + Name(request) + ", buffer, " + std::to_string(bytesToRead) + ", " +
      (bytesRead ? "&count" : "null") + ")");
  const int read = ++living->reads;
  const bool failing = read == living->failingRead;
  if ((failing && !living->failingReadDelivers) || Fails("InternetReadFile") || !Usable(request, 3)) {
    if (!(failing && living->failingReadKeepsCount) && bytesRead) *bytesRead = 0;
    return 0;
  }
  *bytesRead = 0;
  const WinBool result = failing ? 0 : 1;
  auto& pending = living->pending;
  if (pending.empty()) return result;
  const Bytes& piece = pending.front();
  std::size_t& offset = living->pendingOffset;
  const Dword count = static_cast<Dword>(std::min<std::size_t>(bytesToRead, piece.size() - offset));
  if (count > 0) std::memcpy(buffer, piece.data() + offset, count);
  offset += count;
  if (offset == piece.size()) {
    pending.pop_front();
    offset = 0;
  }
  *bytesRead = count;
  return result;
}

WinBool TESSARO_STDCALL QueryInfoFake(InternetHandle request, Dword infoLevel, void* buffer, Dword* bufferLength,
                                      Dword* index) {
  const Dword given = bufferLength ? *bufferLength : 0;
  Log("HttpQueryInfoA(" + Name(request) + ", " + std::to_string(infoLevel) + ", buffer, " +
      NumberAt(bufferLength) + ", " + NumberAt(index) + ")");
  const Text& raw = living->rawResponseHeaders;
  if (Fails("HttpQueryInfoA") || !Usable(request, 3) || !buffer || raw.size() + 1 > given) return 0;
  std::memcpy(buffer, raw.c_str(), raw.size() + 1);
  *bufferLength = static_cast<Dword>(raw.size());
  return 1;
}

WinBool TESSARO_STDCALL CloseFake(InternetHandle handle) {
  Log("InternetCloseHandle(" + Name(handle) + ")");
  const int role = RoleOf(handle);
  if (!role || living->closed.count(role)) return 0;
  // Like WinINet: closing a handle closes the handles opened under it.
  for (int child = role; child <= 3; ++child) living->closed.insert(child);
  return 1;
}

}  // namespace

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\r': quoted += "\\r"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          quoted += static_cast<char>(c);
        } else {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          quoted += escape;
        }
    }
  }
  return quoted + "\"";
}

FakeWinInet::FakeWinInet() {
  if (living) throw std::logic_error("one FakeWinInet at a time");
  living = this;
#ifndef _WIN32
  InstallWinInet(&Table());
#endif
}

FakeWinInet::~FakeWinInet() {
#ifndef _WIN32
  InstallWinInet(nullptr);
#endif
  living = nullptr;
}

const WinInetTable& FakeWinInet::Table() {
  static const WinInetTable table{OpenFake,  ConnectFake, OpenRequestFake, SetOptionFake,
                                  SendFake,  ReadFake,    QueryInfoFake,   CloseFake};
  return table;
}

void FakeWinInet::DispatchWaitingMessages() { Log("DispatchWaitingMessages()"); }

void FakeWinInet::AnswerWith(const Bytes& body) { AnswerInPieces({body}); }

void FakeWinInet::AnswerInPieces(const std::vector<Bytes>& pieces) {
  pending.assign(pieces.begin(), pieces.end());
  pendingOffset = 0;
}
