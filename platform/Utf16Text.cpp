/*
 * Converts between UTF-8 text and UTF-16LE bytes. Utf8FromUtf16Le reads little-endian units and
 * joins surrogate pairs. It stops at the first unpaired surrogate and reports through complete
 * whether every byte was used. Utf16LeFromUtf8 checks each sequence strictly and gives nothing for
 * any malformed input. It writes characters above U+FFFF as surrogate pairs.
 */
#include "Utf16Text.h"

#include <cstdint>

namespace platform {
namespace {

// Writes one to four bytes by the size of the code point: U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUnit(std::string& out, char32_t unit)
{
    // The low byte comes first, as UTF-16LE stores a unit.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Utf16LeDecoded Utf8FromUtf16Le(std::string_view bytes)
{
    Utf16LeDecoded decoded;
    decoded.text.reserve(bytes.size() / 2);
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])
                                     | static_cast<unsigned char>(bytes[i + 1]) << 8);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t code = unitAt(i);
        // A pair needs four bytes: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
        // U+1F600.
        if (IsHighSurrogate(code) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
            // An unpaired surrogate ends decoding; text keeps what came before it and complete is
            // false.
            decoded.complete = false;
            return decoded;
        }
        AppendUtf8(decoded.text, code);
    }
    // With an odd byte count one byte stays unread, so complete is false while text holds every
    // whole unit.
    decoded.complete = i == bytes.size();
    return decoded;
}

std::optional<std::string> Utf16LeFromUtf8(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead;
        char32_t least = 0;  // the smallest code point of this length: shorter forms are overlong
        // The lead byte chooses the length. Bytes 0xC0, 0xC1 and 0xF5..0xFF start no sequence, and
        // like stray continuation bytes they give nothing.
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text fails.
        if (i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF (possible after an F4 lead) and encoded
        // surrogates: E0 80 80 decodes to 0, below 0x800.
        if (code < least || code > 0x10FFFF || IsHighSurrogate(code) || IsLowSurrogate(code))
            return std::nullopt;
        if (code >= 0x10000) {
            // For U+1F600, the offset 0xF600 splits into 0x3D above and 0x200 below, giving D83D
            // DE00.
            AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
            AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            AppendUnit(bytes, code);
        }
        i += length;
    }
    return bytes;
}

}  // namespace platform
