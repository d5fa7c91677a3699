// The QR codes of short links, read back as a phone would: rasterised by
// librsvg, decoded by zbar.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "temp_directory.h"
#include "web/qr_svg.h"

namespace {

// What zbarimg reads in the PNG that rsvg-convert draws of `svg`, empty
// when it reads nothing.
std::string Decode(const std::string& svg, const TempDirectory& directory) {
  std::ofstream(directory.File("code.svg"), std::ios::binary) << svg;
  const std::string draw = "rsvg-convert --width 330 --output '" + directory.File("code.png") + "' '" +
                           directory.File("code.svg") + "'";
  if (std::system(draw.c_str()) != 0) return "";
  const std::string read = "zbarimg --quiet --raw '" + directory.File("code.png") + "' 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(read.c_str(), "r"), pclose);
  std::string text;
  char buffer[512];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, output.get())) text.append(buffer, got);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

TEST(QrSvgTest, EveryShortLinkReadsBackAsItself) {
  const TempDirectory directory;
  for (const std::string& link : std::vector<std::string>{
           "http://127.0.0.1:8086/Ab3dE9x",
           "https://s.example.com/" + std::string(32, 'z'),  // the longest code
           "http://relay.example:65535/prefix/of/a/path/0aZ9bY8",
           "http://10.0.0.1/a",
       }) {
    SCOPED_TRACE(link);
    const auto svg = QrSvg(link);
    ASSERT_TRUE(svg.has_value());
    EXPECT_EQ(Decode(*svg, directory), link);
  }
}

TEST(QrSvgTest, IsAPlainDrawingWithAQuietZone) {
  const auto svg = QrSvg("http://127.0.0.1/Ab3dE9x");
  ASSERT_TRUE(svg.has_value());
  // Version 2 (25 modules) with 4 blank modules each side; nothing a
  // page's policy would block, no script, no style.
  EXPECT_THAT(*svg, testing::StartsWith(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33")"));
  EXPECT_THAT(*svg, testing::HasSubstr(R"(<rect width="33" height="33" fill="#fff"/>)"));
  EXPECT_THAT(*svg, testing::HasSubstr(R"(<path fill="#000" d="M4 4h7v1h-7z)")) << "the finder pattern's top row";
  EXPECT_THAT(*svg, testing::Not(testing::HasSubstr("<script")));
  EXPECT_THAT(*svg, testing::Not(testing::HasSubstr("style")));
}

TEST(QrSvgTest, TextTooLongForAnyCodeHasNone) {
  EXPECT_EQ(QrSvg(std::string(3000, 'a')), std::nullopt);
  EXPECT_TRUE(QrSvg(std::string(2000, 'a')).has_value());
}

}  // namespace
