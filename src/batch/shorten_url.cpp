#include "batch/shorten_url.h"

#include <algorithm>

#include "batch/service_table.h"
#include "encoding/url_encode.h"
#include "http/http_request.h"

// TESSARO_RELAY_HOST comes from the build: host, or host:port.
const Text RelayAddress = "http://" TESSARO_RELAY_HOST "/url.php";

Text ShortenUrl(const Text& longUrl, int service) {
  const ServiceRow* row = FindService(service);
  if (row == nullptr) return Text();

  const Text body = "url=" + UrlEncode(longUrl) + "&type=" + Text(row->token);
  Text method = "POST";
  const Bytes answer = HttpRequest(RelayAddress, &method, nullptr, nullptr, &body, nullptr);

  // The answer is a text: it ends at its first zero byte, if it has one.
  return Text(answer.begin(), std::find(answer.begin(), answer.end(), 0));
}
