// Whether a host label may be shown in its own script or only as its
// "xn--" form: a label that mixes scripts ("gοogle" with a Greek omicron),
// puts a combining mark on Latin letters, or spells a Latin word in
// Cyrillic look-alikes ("аpple") reads as another host and is not shown.
#pragma once

#include <string_view>

// The writing systems the rules tell apart; Other stands for every script
// the table does not name, and is never shown.
enum class Script { Common, Inherited, Latin, Greek, Cyrillic, Han, Hiragana, Katakana, Bopomofo, Hangul,
                    Arabic, Hebrew, Thai, Other };

Script ScriptOf(char32_t point);

// Whether the UTF-8 `label` (one label of a host, as IDNA decodes it)
// passes the "highly restrictive" level of UTS #39: the letters of one
// script, or of Han with Hiragana and Katakana, with Bopomofo or with
// Hangul, Latin allowed beside each of those three; no combining mark in
// a Latin, Greek or Cyrillic label; not a Cyrillic label made wholly of
// letters that look like Latin ones, unless the host's top label is
// Cyrillic itself (`underCyrillicTop`: "сайт.рф" is read as Russian).
// Digits and '-' go with any script.
bool ShowsInUnicode(std::string_view label, bool underCyrillicTop = false);

// Whether the UTF-8 `label` is written in Cyrillic letters alone.
bool IsCyrillicLabel(std::string_view label);
