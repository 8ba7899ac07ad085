// Escaping bytes from outside for text output, in one form documented in velm(1).
#include "tools/velm/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace {

#ifdef _WIN32
// Windows paths are in the system's code page, not UTF-8, and "\" separates their folders: there
// only the control characters are escaped.
constexpr bool PATHS_ARE_UTF8 = false;
#else
constexpr bool PATHS_ARE_UTF8 = true;
#endif

void appendHex(std::string& shown, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
    shown += escaped;
}

// The escape of an ASCII byte, or null when it passes through.
const char* asciiEscape(unsigned char byte) {
    switch (byte) {
    case '\\':
        return PATHS_ARE_UTF8 ? "\\\\" : nullptr;
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

} // namespace

std::size_t utf8SequenceLength(const unsigned char* bytes, std::size_t size) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000;
    } else {
        return 0;
    }
    if (length > size) {
        return 0;
    }
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (bytes[k] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

std::string shownText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string shown;
    shown.reserve(size);
    for (std::size_t i = 0; i < size;) {
        const unsigned char byte = bytes[i];
        if (byte < 0x80) {
            const char* escape = asciiEscape(byte);
            if (escape != nullptr) {
                shown += escape;
            } else if (byte < 0x20 || byte == 0x7F) {
                appendHex(shown, byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        if (!PATHS_ARE_UTF8) {
            shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes + i, size - i);
        // U+0080 to U+009F are controls too (C1): some terminals act on them.
        const bool control = length == 2 && byte == 0xC2 && bytes[i + 1] < 0xA0;
        if (length == 0 || control) {
            const std::size_t escaped = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < escaped; ++k) {
                appendHex(shown, bytes[i + k]);
            }
            i += escaped;
            continue;
        }
        shown.append(text, i, length);
        i += length;
    }
    return shown;
}

void printJsonString(const std::string& text) {
    std::fputc('"', stdout);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            std::printf("\\%c", c);
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            std::printf("\\u%04x", c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            std::fputc(c, stdout);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes + i, size - i);
        if (length == 0) {
            std::fputs("\\ufffd", stdout);
            ++i;
            continue;
        }
        std::fwrite(bytes + i, 1, length, stdout);
        i += length;
    }
    std::fputc('"', stdout);
}
