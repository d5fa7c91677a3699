#include "recorded_http.h"

#include "http/http_request.h"

std::vector<RecordedHttpCall> RecordedHttpCalls;
std::function<Bytes(const RecordedHttpCall&)> HttpAnswer;

void ResetRecordedHttp() {
  RecordedHttpCalls.clear();
  HttpAnswer = [](const RecordedHttpCall&) { return Bytes(); };
}

Bytes HttpRequest(const Text& address, Text* method, const Text* proxy, Text* headers, const Text* body,
                  Text* responseHeaders) {
  RecordedHttpCall call{address,
                        method ? std::optional<Text>(*method) : std::nullopt,
                        proxy != nullptr,
                        headers != nullptr,
                        body ? std::optional<Text>(*body) : std::nullopt,
                        responseHeaders != nullptr};
  RecordedHttpCalls.push_back(call);
  return HttpAnswer ? HttpAnswer(call) : Bytes();
}
