// The work of one batch, run on its own worker thread.
#pragma once

#include <vector>

#include "text.h"

// Cuts a text at every CR LF; a final CR LF adds no empty line, and a lone CR
// or LF is an ordinary character of its line.
std::vector<Text> SplitLines(const Text& text);

// True when the line holds nothing but ASCII spaces and full-width spaces.
bool IsBlankLine(const Text& line);

// Reads the input box, shortens every non-blank line with the selected
// service, appends each answer as one line of the output box as soon as it
// arrives, and enables the service radios and the start button again.
void ConvertBatch();
