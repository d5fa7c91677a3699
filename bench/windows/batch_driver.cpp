// A measuring tool of the benchmarks, not part of the program. It drives
// the real tessaro.exe from outside through one batch, as the window's tests
// do (their TessaroProcess starts it and finds its window and controls):
// pastes the input through the clipboard, as a user would (a paste of
// megabytes does not cross a process in one WM_SETTEXT under Wine), clicks
// the start button and waits until the button is enabled again. Meanwhile
// it times the round trip of a WM_NULL to the window every 10 ms. Its
// arguments are in Usage below: ANSWER is the line every post should get
// back, and PING_FILE receives the round trips in milliseconds, one a line.
// It prints
//   batch lines N expected E correct C total_ms T per_line_ms P clicked_unix_ms U
//   responsiveness samples S median_ms M p99_ms Q max_ms X
//   memory peak_working_set_kb W peak_private_kb V
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "clipboard_text.h"
#include "tessaro_process.h"

namespace {

constexpr char Usage[] = "usage: batch_driver PASTE_FILE EXPECTED_LINES ANSWER [PING_FILE]\n";
constexpr UINT PingTimeoutMs = 5000;
constexpr DWORD PingIntervalMs = 10;
constexpr ULONGLONG BatchLimitMs = 30 * 60 * 1000;

// Output lines, and how many of them are exactly the expected answer.
void CountLines(const std::string& text, const std::string& answer, long* lines, long* correct) {
  *lines = 0;
  *correct = 0;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ++*lines;
    if (text.compare(start, end - start, answer) == 0) ++*correct;
  }
}

// The wall clock in milliseconds since 1970, to line the click up with the
// relay's log.
double UnixNowMs() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks - 116444736000000000ULL) / 1e4;
}

double PingMs(HWND window) {
  DWORD_PTR result = 0;
  const double before = NowMs();
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, PingTimeoutMs, &result);
  return NowMs() - before;
}

}  // namespace

// The peak memory of the program's process, in KB: working set, private.
void PeakMemoryKb(HWND window, unsigned long* workingSet, unsigned long* privateBytes) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId)) {
    GetProcessMemoryInfo(process, &memory, sizeof memory);
    CloseHandle(process);
  }
  *workingSet = static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024);
  *privateBytes = static_cast<unsigned long>(memory.PeakPagefileUsage / 1024);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::ifstream pasteFile(argv[1], std::ios::binary);
  const std::string paste{std::istreambuf_iterator<char>(pasteFile), std::istreambuf_iterator<char>()};
  const long expected = std::atol(argv[2]);
  const std::string answer = argv[3];

  TessaroProcess tessaro;
  if (!tessaro.Started()) {
    std::fprintf(stderr, "batch_driver: tessaro.exe did not show its window\n");
    return 1;
  }
  HWND window = tessaro.Window();
  HWND start = tessaro.Handle(Control::StartButton);
  if (!PutTextOnClipboard(paste)) {
    std::fprintf(stderr, "batch_driver: the clipboard did not take the paste\n");
    return 1;
  }
  SendMessageA(tessaro.Handle(Control::InputEdit), WM_PASTE, 0, 0);
  if (!WaitFor([&] { return tessaro.TextOf(Control::InputEdit).size() == paste.size(); }, 120000)) {
    std::fprintf(stderr, "batch_driver: the input box did not take the whole paste\n");
    return 1;
  }

  std::vector<double> pings;
  const double clickedUnixMs = UnixNowMs();
  const double startMs = NowMs();
  PostMessageA(start, BM_CLICK, 0, 0);
  bool sawDisabled = false;
  double endMs = startMs;
  const ULONGLONG deadline = GetTickCount64() + BatchLimitMs;
  while (GetTickCount64() < deadline && IsWindow(window)) {
    Sleep(PingIntervalMs);
    pings.push_back(PingMs(window));
    const bool enabled = IsWindowEnabled(start);
    if (!enabled) sawDisabled = true;
    if (sawDisabled && enabled) {
      endMs = NowMs();
      break;
    }
  }
  const double totalMs = endMs - startMs;

  long lines = 0, correct = 0;
  CountLines(tessaro.TextOf(Control::OutputEdit), answer, &lines, &correct);
  unsigned long peakWorkingSetKb = 0, peakPrivateKb = 0;
  PeakMemoryKb(window, &peakWorkingSetKb, &peakPrivateKb);

  std::printf("batch lines %ld expected %ld correct %ld total_ms %.1f per_line_ms %.3f clicked_unix_ms %.1f\n", lines,
              expected, correct, totalMs, lines > 0 ? totalMs / static_cast<double>(lines) : 0.0, clickedUnixMs);
  std::printf("responsiveness samples %zu median_ms %.3f p99_ms %.3f max_ms %.3f\n", pings.size(), Median(pings),
              Percentile(pings, 0.99), Percentile(pings, 1.0));
  std::printf("memory peak_working_set_kb %lu peak_private_kb %lu\n", peakWorkingSetKb, peakPrivateKb);
  std::fflush(stdout);
  if (argc > 4) {
    if (std::FILE* file = std::fopen(argv[4], "w")) {
      for (double ms : pings) std::fprintf(file, "%.3f\n", ms);
      std::fclose(file);
    }
  }
  return sawDisabled && lines == expected && correct == expected ? 0 : 1;
}
