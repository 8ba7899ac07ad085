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

// Characters that print nothing yet change how a line reads: line and paragraph separators
// (a reader splitting lines as Unicode does starts a new one), the bidirectional controls (which
// can show a name's end before its start) and the invisible format characters (which make two
// names look alike). Inclusive ranges of code points.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// clang-format off
constexpr CodeRange HIDDEN_CHARACTERS[] = {
    {0x00AD,  0x00AD},  // soft hyphen
    {0x061C,  0x061C},  // Arabic letter mark
    {0x180E,  0x180E},  // Mongolian vowel separator
    {0x200B,  0x200F},  // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x2028,  0x2029},  // line and paragraph separators
    {0x202A,  0x202E},  // bidirectional embeddings and overrides
    {0x2060,  0x2064},  // word joiner, invisible operators
    {0x2066,  0x2069},  // bidirectional isolates
    {0xFEFF,  0xFEFF},  // zero-width no-break space
    {0xFFF9,  0xFFFB},  // interlinear annotation
    {0xE0001, 0xE0001}, // language tag
    {0xE0020, 0xE007F}, // tag characters
};
// clang-format on

// The code point of the well-formed sequence of length bytes at bytes.
std::uint32_t codePointOf(const unsigned char* bytes, std::size_t length) {
    std::uint32_t code = bytes[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        code = code << 6 | (bytes[k] & 0x3F);
    }
    return code;
}

// U+0080 to U+009F (C1), which some terminals act on, and the hidden characters above.
bool escapedCodePoint(std::uint32_t code) {
    if (code >= 0x80 && code <= 0x9F) {
        return true;
    }
    for (const CodeRange& range : HIDDEN_CHARACTERS) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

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
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) {
            return 0;
        }
    }
    const std::uint32_t code = codePointOf(bytes, length);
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
        if (length == 0 || escapedCodePoint(codePointOf(bytes + i, length))) {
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

std::string jsonText(const std::string& text) {
    std::string json = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
            ++i;
            continue;
        }
        if (c < 0x80) {
            json += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes + i, size - i);
        if (length == 0) {
            json += "\\ufffd";
            ++i;
            continue;
        }
        json.append(text, i, length);
        i += length;
    }
    return json + '"';
}

void printJsonString(const std::string& text) {
    std::fputs(jsonText(text).c_str(), stdout);
}
