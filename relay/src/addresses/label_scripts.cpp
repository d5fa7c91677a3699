/*
 * Decides from the scripts of its letters whether a label may be shown in Unicode. The UTF-8 text
 * is decoded to code points, each is looked up in the sorted range table, and the scripts found
 * are gathered as bits of one number. The rules then work on that set: some combinations are
 * refused first, and what remains must be one script or fit inside an allowed mix. Text that does
 * not decode gets false from both label checks.
 */
#include "addresses/label_scripts.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Both ends are inclusive; a single code point has first equal to last.
struct ScriptRange {
  char32_t first;
  char32_t last;
  Script script;
};

// The ranges of Unicode's Scripts.txt for the scripts hosts are written
// in here, sorted and not overlapping; Common holds only what such labels
// use of it (digits, '-', '_' and the kana length and middle marks).
constexpr ScriptRange Ranges[] = {
    {0x002D, 0x002D, Script::Common},    {0x0030, 0x0039, Script::Common},    {0x0041, 0x005A, Script::Latin},
    {0x005F, 0x005F, Script::Common},    {0x0061, 0x007A, Script::Latin},     {0x00AA, 0x00AA, Script::Latin},
    {0x00BA, 0x00BA, Script::Latin},     {0x00C0, 0x00D6, Script::Latin},     {0x00D8, 0x00F6, Script::Latin},
    {0x00F8, 0x02B8, Script::Latin},     {0x02E0, 0x02E4, Script::Latin},     {0x02EA, 0x02EB, Script::Bopomofo},
    {0x0300, 0x036F, Script::Inherited}, {0x0370, 0x0373, Script::Greek},     {0x0375, 0x0377, Script::Greek},
    {0x037A, 0x037D, Script::Greek},     {0x037F, 0x037F, Script::Greek},     {0x0384, 0x0384, Script::Greek},
    {0x0386, 0x0386, Script::Greek},     {0x0388, 0x03E1, Script::Greek},     {0x03F0, 0x03FF, Script::Greek},
    {0x0400, 0x0482, Script::Cyrillic},  {0x0483, 0x0489, Script::Inherited}, {0x048A, 0x052F, Script::Cyrillic},
    {0x0591, 0x05C7, Script::Hebrew},    {0x05D0, 0x05EA, Script::Hebrew},    {0x05EF, 0x05F4, Script::Hebrew},
    {0x0600, 0x064A, Script::Arabic},    {0x064B, 0x0655, Script::Inherited}, {0x0656, 0x066F, Script::Arabic},
    {0x0670, 0x0670, Script::Inherited}, {0x0671, 0x06FF, Script::Arabic},    {0x0750, 0x077F, Script::Arabic},
    {0x08A0, 0x08FF, Script::Arabic},    {0x0E01, 0x0E3A, Script::Thai},      {0x0E40, 0x0E5B, Script::Thai},
    {0x1100, 0x11FF, Script::Hangul},    {0x1AB0, 0x1AFF, Script::Inherited}, {0x1C80, 0x1C88, Script::Cyrillic},
    {0x1D00, 0x1D25, Script::Latin},     {0x1D26, 0x1D2A, Script::Greek},     {0x1D2B, 0x1D2B, Script::Cyrillic},
    {0x1D2C, 0x1D5C, Script::Latin},     {0x1D5D, 0x1D61, Script::Greek},     {0x1D62, 0x1D65, Script::Latin},
    {0x1D66, 0x1D6A, Script::Greek},     {0x1D6B, 0x1D77, Script::Latin},     {0x1D78, 0x1D78, Script::Cyrillic},
    {0x1D79, 0x1DBE, Script::Latin},     {0x1DBF, 0x1DBF, Script::Greek},     {0x1DC0, 0x1DFF, Script::Inherited},
    {0x1E00, 0x1EFF, Script::Latin},     {0x1F00, 0x1FFE, Script::Greek},     {0x200C, 0x200D, Script::Inherited},
    {0x20D0, 0x20F0, Script::Inherited}, {0x2C60, 0x2C7F, Script::Latin},     {0x2DE0, 0x2DFF, Script::Cyrillic},
    {0x2E80, 0x2E99, Script::Han},       {0x2E9B, 0x2EF3, Script::Han},       {0x2F00, 0x2FD5, Script::Han},
    {0x3005, 0x3005, Script::Han},       {0x3007, 0x3007, Script::Han},       {0x3021, 0x3029, Script::Han},
    {0x302A, 0x302D, Script::Inherited}, {0x302E, 0x302F, Script::Hangul},    {0x3038, 0x303B, Script::Han},
    {0x3041, 0x3096, Script::Hiragana},  {0x3099, 0x309A, Script::Inherited}, {0x309B, 0x309C, Script::Common},
    {0x309D, 0x309F, Script::Hiragana},  {0x30A1, 0x30FA, Script::Katakana},  {0x30FB, 0x30FC, Script::Common},
    {0x30FD, 0x30FF, Script::Katakana},  {0x3105, 0x312F, Script::Bopomofo},  {0x3131, 0x318E, Script::Hangul},
    {0x31A0, 0x31BF, Script::Bopomofo},  {0x31F0, 0x31FF, Script::Katakana},  {0x3400, 0x4DBF, Script::Han},
    {0x4E00, 0x9FFF, Script::Han},       {0xA640, 0xA69F, Script::Cyrillic},  {0xA722, 0xA787, Script::Latin},
    {0xA78B, 0xA7FF, Script::Latin},     {0xA960, 0xA97C, Script::Hangul},    {0xAB30, 0xAB5A, Script::Latin},
    {0xAB5C, 0xAB64, Script::Latin},     {0xAB65, 0xAB65, Script::Greek},     {0xAC00, 0xD7A3, Script::Hangul},
    {0xD7B0, 0xD7FB, Script::Hangul},    {0xF900, 0xFA6D, Script::Han},       {0xFA70, 0xFAD9, Script::Han},
    {0xFB00, 0xFB06, Script::Latin},     {0xFB1D, 0xFB4F, Script::Hebrew},    {0xFB50, 0xFDFF, Script::Arabic},
    {0xFE00, 0xFE0F, Script::Inherited}, {0xFE20, 0xFE2D, Script::Inherited}, {0xFE2E, 0xFE2F, Script::Cyrillic},
    {0xFE70, 0xFEFC, Script::Arabic},    {0xFF21, 0xFF3A, Script::Latin},     {0xFF41, 0xFF5A, Script::Latin},
    {0xFF66, 0xFF6F, Script::Katakana},  {0xFF70, 0xFF70, Script::Common},    {0xFF71, 0xFF9D, Script::Katakana},
    {0xFF9E, 0xFF9F, Script::Common},    {0xFFA0, 0xFFDC, Script::Hangul},    {0x1B000, 0x1B000, Script::Katakana},
    {0x1B001, 0x1B11F, Script::Hiragana}, {0x20000, 0x2A6DF, Script::Han},    {0x2A700, 0x2EBEF, Script::Han},
    {0x2F800, 0x2FA1F, Script::Han},     {0x30000, 0x3134F, Script::Han},
};

// Cyrillic letters that a reader takes for Latin ones: a label of these
// alone ("уоu", "раураӏ") reads as a Latin word.
constexpr char32_t LatinLookalikes[] = {
    0x0430, 0x0433, 0x0435, 0x043A, 0x043E, 0x043F, 0x0440, 0x0441, 0x0443, 0x0445, 0x044A, 0x044C,
    0x0455, 0x0456, 0x0458, 0x0461, 0x0475, 0x04BB, 0x04BD, 0x04CF, 0x0501, 0x050D, 0x051B, 0x051D,
};

// One bad byte fails the whole text, so callers never judge a label by the part that could be
// decoded. Empty text succeeds with no points.
std::optional<std::vector<char32_t>> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // A length of 0 marks a byte from 0x80 to 0xBF, which can only continue a sequence and not
    // start one.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The shifted mask strips the length bits from the lead byte, and each following byte adds six
    // bits. For 0xD0 0xB0 the mask is 0x1F, which leaves 0x10; shifted by six and joined with 0x30
    // that is U+0430.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<std::uint8_t>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    at += length;
  }
  return points;
}

// The enumerator's position is its bit, so Script must keep fewer values than an unsigned has
// bits.
constexpr unsigned Bit(Script script) { return 1u << static_cast<unsigned>(script); }

// The sets of scripts one label may mix, beyond a single script.
constexpr unsigned AllowedMixes[] = {
    Bit(Script::Latin) | Bit(Script::Han) | Bit(Script::Hiragana) | Bit(Script::Katakana),
    Bit(Script::Latin) | Bit(Script::Han) | Bit(Script::Bopomofo),
    Bit(Script::Latin) | Bit(Script::Han) | Bit(Script::Hangul),
};

// Subtracting one and masking clears the lowest set bit, so nothing is left when just one was set.
// Latin with Han is 36, and 36 & 35 leaves 32: two scripts.
bool IsSingleScript(unsigned scripts) { return scripts != 0 && (scripts & (scripts - 1)) == 0; }

}  // namespace

Script ScriptOf(char32_t point) {
  // Finds the first range that starts beyond the point; only the one before it can hold the point,
  // which is why the table must stay sorted and free of overlaps. For U+0040 that is the digits'
  // range, which ends at U+0039, so the answer is Other.
  const auto* after = std::upper_bound(std::begin(Ranges), std::end(Ranges), point,
                                       [](char32_t p, const ScriptRange& range) { return p < range.first; });
  // Points below U+002D have no range before them to step back to.
  if (after == std::begin(Ranges)) return Script::Other;
  const ScriptRange& range = *(after - 1);
  return point <= range.last ? range.script : Script::Other;
}

// Digits and '-' are Common, so one of them is enough to make this false. The test for emptiness
// is needed because all_of is true of an empty list.
bool IsCyrillicLabel(std::string_view label) {
  const auto points = CodePoints(label);
  return points && !points->empty() &&
         std::all_of(points->begin(), points->end(), [](char32_t p) { return ScriptOf(p) == Script::Cyrillic; });
}

bool ShowsInUnicode(std::string_view label, bool underCyrillicTop) {
  const auto points = CodePoints(label);
  if (!points) return false;
  unsigned scripts = 0;
  bool combining = false;
  bool allLookalikes = true;
  for (const char32_t point : *points) {
    const Script script = ScriptOf(point);
    // A dot is in no range either, so a whole host passed in place of one label is refused here.
    if (script == Script::Other) return false;
    if (script == Script::Inherited) combining = true;
    // These set no bit and leave allLookalikes alone: "abc-1" counts as Latin only, and a digit
    // cannot make a Cyrillic look-alike label pass.
    if (script == Script::Common || script == Script::Inherited) continue;
    scripts |= Bit(script);
    if (std::find(std::begin(LatinLookalikes), std::end(LatinLookalikes), point) == std::end(LatinLookalikes)) {
      allLookalikes = false;
    }
  }
  // An empty set would fit inside every allowed mix below and pass, so it has to be refused first.
  if (scripts == 0) return false;  // no letter at all: marks or symbols alone
  const unsigned lookalikeScripts = Bit(Script::Latin) | Bit(Script::Greek) | Bit(Script::Cyrillic);
  // Tested after the loop because the mark and the letter may come in either order. The flag
  // covers the whole label: a mark among Han letters also refuses it if a Latin letter stands
  // anywhere in it.
  if (combining && (scripts & lookalikeScripts) != 0) return false;
  // allLookalikes means something only when Cyrillic is the sole script, hence the exact
  // comparison. "сор" is refused unless the top label is Cyrillic, while "сайт" passes anywhere
  // because "й" is not in the list.
  if (scripts == Bit(Script::Cyrillic) && allLookalikes && !underCyrillicTop) return false;
  if (IsSingleScript(scripts)) return true;
  // A set fits when it has no script outside the mix, so Latin with Hiragana passes without Han,
  // while Latin with Cyrillic fits none.
  return std::any_of(std::begin(AllowedMixes), std::end(AllowedMixes),
                     [scripts](unsigned mix) { return (scripts & ~mix) == 0; });
}
