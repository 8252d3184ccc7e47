#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jem {

class IniFile;

// Text encodings of launch-file values. Byte strings in, byte strings out (no code-page
// conversion); none of these throws on bad input: invalid input gives a shorter or empty result.

// Two upper-case hex digits per byte, high nibble first.
std::string HexEncodeText(std::string_view text);
// Pairs of hex digits (either case) up to the first pair that is not one, a final lone digit
// ignored; the result ends before the first zero byte.
std::string HexDecodeText(std::string_view hex);
// The same pairs as bytes, zero bytes included (icon files and other binary data).
std::string HexDecodeBytes(std::string_view hex);

// RFC 2045 standard alphabet with "=" padding, no line breaks.
std::string Base64EncodeText(std::string_view bytes);
// The same text in lines of 76 characters, CR LF after each line but the last.
std::string Base64EncodeLines(std::string_view bytes);
// Lenient decoder: at most two "=" dropped from the end, then six bits per alphabet character;
// characters outside the alphabet are skipped (RFC 2045 asks decoders to ignore them) and
// leftover bits at the end are dropped. Any byte value, zero included, may come out.
std::string Base64DecodeText(std::string_view base64);

// Constants of the running-key scrambler. Every program that reads or writes field-encoded
// values, and the catalogue server of the deployment, must use the same three.
struct ScramblerSettings {
    uint16_t seed;
    uint16_t multiplier;
    uint16_t addend;
};

ScramblerSettings DefaultScramblerSettings();
// "Resource.ini" section "FieldEncoding", keys "Seed", "Multiplier", "Addend" (decimal, or hex
// after "0x"/"$"). A missing key, or a value that is no number in 0..65535, keeps the default.
ScramblerSettings ReadScramblerSettings(const IniFile& resourceIni);

enum class ScrambleMode { Scramble, Unscramble };

// Same length as the input; the two modes are inverse to each other for equal start values.
std::string ScrambleText(std::string_view text, uint16_t start, ScrambleMode mode,
                         const ScramblerSettings& settings);

// Field encoding: hex text of the Base64 text of the scrambled bytes (start value = seed).
std::string DecodeField(std::string_view encoded, const ScramblerSettings& settings);
std::string EncodeField(std::string_view plain, const ScramblerSettings& settings);

// MD5 (RFC 1321) digest of the bytes as 32 lower-case hex digits.
std::string MD5Text(std::string_view text);

} // namespace jem
