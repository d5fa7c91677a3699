// A QR code of a short link, drawn here as SVG, so that a phone can open a
// link from the screen it is shown on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// An SVG document of the QR code of `text` (error correction M, the
// smallest version that holds it, a quiet zone of 4 modules, dark modules
// on a white ground, one module one unit of the viewBox), or nothing when
// the text does not fit a QR code.
std::optional<std::string> QrSvg(std::string_view text);
