#include "web/qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace {

// The blank modules a reader needs around the code to find it.
constexpr int QuietZone = 4;

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<std::string> QrSvg(std::string_view text) {
  const std::string input(text);
  const std::unique_ptr<QRcode, QrCodeFree> code(
      QRcode_encodeString8bit(input.c_str(), 0, QR_ECLEVEL_M));
  if (!code) return std::nullopt;
  const int width = code->width;
  const int size = width + 2 * QuietZone;
  // Each row's dark runs as one rectangle each, all in one path.
  std::string path;
  for (int y = 0; y < width; ++y) {
    const unsigned char* row = code->data + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width;) {
      if ((row[x] & 1) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && (row[x] & 1) != 0) ++x;
      // Appended piece by piece: GCC 12 at -O3 takes `"M" + std::string` for
      // an overlapping copy (-Wrestrict).
      path += 'M';
      path += std::to_string(start + QuietZone) + " " + std::to_string(y + QuietZone) + "h" +
              std::to_string(x - start) + "v1h-" + std::to_string(x - start) + "z";
    }
  }
  const std::string extent = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + extent + " " + extent +
         "\" shape-rendering=\"crispEdges\">\n<rect width=\"" + extent + "\" height=\"" + extent +
         "\" fill=\"#fff\"/>\n<path fill=\"#000\" d=\"" + path + "\"/>\n</svg>\n";
}
