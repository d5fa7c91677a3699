// The part of wininet.dll that HttpRequest uses, as a table of function
// pointers with signatures of our own: handles are plain pointers, DWORD is
// a 32-bit unsigned, BOOL a 32-bit int. The real table comes from the DLL
// (wininet_library.h); tests build one of their own around a fake.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define TESSARO_STDCALL __attribute__((stdcall))
#else
#define TESSARO_STDCALL
#endif

using InternetHandle = void*;
using Dword = std::uint32_t;
using WinBool = std::int32_t;

// The values WinINet gives these names.
constexpr Dword InternetOpenTypeDirect = 1;         // INTERNET_OPEN_TYPE_DIRECT
constexpr Dword InternetOpenTypeProxy = 3;          // INTERNET_OPEN_TYPE_PROXY
constexpr Dword InternetServiceHttp = 3;            // INTERNET_SERVICE_HTTP
constexpr Dword InternetFlagReload = 0x80000000;    // INTERNET_FLAG_RELOAD
constexpr Dword InternetOptionConnectTimeout = 2;   // INTERNET_OPTION_CONNECT_TIMEOUT
constexpr Dword InternetOptionReceiveTimeout = 6;   // INTERNET_OPTION_RECEIVE_TIMEOUT
constexpr Dword InternetOptionSendTimeout = 5;      // INTERNET_OPTION_SEND_TIMEOUT
constexpr Dword HttpQueryRawHeadersCrlf = 22;       // HTTP_QUERY_RAW_HEADERS_CRLF

using InternetOpenAFunction = InternetHandle TESSARO_STDCALL(const char* agent, Dword accessType,
                                                             const char* proxyList, const char* proxyBypass,
                                                             Dword flags);
// The port is an INTERNET_PORT, 16 bits wide; it still takes a full stack slot.
using InternetConnectAFunction = InternetHandle TESSARO_STDCALL(InternetHandle internet, const char* serverName,
                                                                std::uint16_t port, const char* userName,
                                                                const char* password, Dword service, Dword flags,
                                                                std::uintptr_t context);
using HttpOpenRequestAFunction = InternetHandle TESSARO_STDCALL(InternetHandle connection, const char* verb,
                                                                const char* objectName, const char* version,
                                                                const char* referrer, const char** acceptTypes,
                                                                Dword flags, std::uintptr_t context);
using InternetSetOptionAFunction = WinBool TESSARO_STDCALL(InternetHandle handle, Dword option, const void* value,
                                                           Dword valueLength);
using HttpSendRequestAFunction = WinBool TESSARO_STDCALL(InternetHandle request, const char* headers,
                                                         Dword headersLength, const void* optional,
                                                         Dword optionalLength);
using InternetReadFileFunction = WinBool TESSARO_STDCALL(InternetHandle request, void* buffer, Dword bytesToRead,
                                                         Dword* bytesRead);
using HttpQueryInfoAFunction = WinBool TESSARO_STDCALL(InternetHandle request, Dword infoLevel, void* buffer,
                                                       Dword* bufferLength, Dword* index);
using InternetCloseHandleFunction = WinBool TESSARO_STDCALL(InternetHandle handle);

// Every function once, by its exported name.
#define TESSARO_WININET_FUNCTIONS(X) \
  X(InternetOpenA)                   \
  X(InternetConnectA)                \
  X(HttpOpenRequestA)                \
  X(InternetSetOptionA)              \
  X(HttpSendRequestA)                \
  X(InternetReadFile)                \
  X(HttpQueryInfoA)                  \
  X(InternetCloseHandle)

struct WinInetTable {
#define TESSARO_WININET_MEMBER(name) name##Function* name = nullptr;
  TESSARO_WININET_FUNCTIONS(TESSARO_WININET_MEMBER)
#undef TESSARO_WININET_MEMBER
};
