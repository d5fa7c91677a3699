/*
 * Builds the access log line of a finished request, escaping and cutting what the client sent so
 * that it can neither split a field nor start a new line.
 */
#include "server/access_log_line.h"

#include <cstdio>

#include "core/ascii_text.h"
#include "core/utc_time.h"

namespace {

constexpr size_t MaxPathBytes = 1024;
// The longest registered method is 17 letters.
constexpr size_t MaxMethodBytes = 20;

std::string FieldOr(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

std::string PrintablePath(const std::string& path) { return PrintableField(path, MaxPathBytes); }

std::string PrintableField(const std::string& path, size_t maxBytes) {
  std::string printable;
  for (unsigned char c : path) {
    // Checked before a byte is added, so an escape is never cut in half: with maxBytes 20, one
    // begun at 19 bytes ends at 22.
    if (printable.size() >= maxBytes) break;
    // The percent sign is escaped too, so that a sent "%41" is logged as "%2541" and not mistaken
    // for an escape made here.
    if (c > ' ' && c < 0x7f && c != '%') {
      printable += static_cast<char>(c);
    } else {
      AppendPercentEscape(printable, c);
    }
  }
  return printable;
}

std::string AccessLogLine(const FinishedRequest& request) {
  const double milliseconds = std::chrono::duration<double, std::milli>(request.took).count();
  char figures[64];
  std::snprintf(figures, sizeof figures, " %d %zu %.3f", request.status, request.bodyBytes, milliseconds);
  return FormatIsoTimeMilliseconds(request.arrived) + " " +
         FieldOr(PrintableField(request.note.client.empty() ? request.peer : request.note.client, MaxPathBytes)) + " " + FieldOr(PrintableField(request.method, MaxMethodBytes)) +
         " " + FieldOr(PrintablePath(request.path)) + " " + FieldOr(request.note.linkType) + figures + "\n";
}
