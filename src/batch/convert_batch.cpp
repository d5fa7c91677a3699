#include "batch/convert_batch.h"

#include "batch/shorten_url.h"
#include "controls.h"
#include "service_code.h"

void ConvertBatch() {
  // Taken once: what the user types into the input box later does not count.
  const Text content = GetText(Control::InputEdit);
  for (const Text& line : SplitLines(content)) {
    if (IsBlankLine(line)) continue;
    // Sent untrimmed; each answer shows as soon as it arrives.
    AppendText(Control::OutputEdit, ShortenUrl(line, ServiceCode.load()) + "\r\n");
  }
  for (Control control : BatchLockedControls) SetEnabled(control, true);
}
