// The only bytes below 0x80 that UrlEncode escapes.
#pragma once

#include <array>
#include <cstdint>

// TAB, LF, CR and every printable ASCII byte that is neither a letter, a
// digit nor the space. The space itself and the other controls pass as
// they are.
inline constexpr std::array<std::uint8_t, 35> EscapeSet = {
    0x09, 0x0A, 0x0D,                                                 // TAB LF CR
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,                   // ! " # $ % & ' (
    0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,                         // ) * + , - . /
    0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,                         // : ; < = > ? @
    0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60,                               // [ \ ] ^ _ `
    0x7B, 0x7C, 0x7D, 0x7E,                                           // { | } ~
};
