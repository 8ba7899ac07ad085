// Paths and other bytes from outside shown in velm's text output. A file name may hold any byte
// but "/" and NUL, so it is escaped before it reaches a terminal or a script reading the lines.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at bytes (2 to 4), or 0 when there is none
// there (an ASCII byte, a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t utf8SequenceLength(const unsigned char* bytes, std::size_t size);

// text with nothing that can move the cursor, colour the terminal, fake a line or hide what it
// says: a backslash becomes \\, a tab \t, a newline \n, a carriage return \r; every other
// control character (C0, DEL and the C1 range), the Unicode line and paragraph separators, the
// bidirectional controls, the zero-width and other invisible format characters, and every byte
// outside well-formed UTF-8 become \xHH for each of their bytes, in lower-case hex. Printable
// ASCII and other well-formed UTF-8 pass through unchanged. Everything velm prints that came
// from outside goes through here, on standard output and standard error alike. On Windows, whose
// paths are in the system's code page and use \ between folders, only the control characters below
// 0x80 are escaped.
std::string shownText(const std::string& text);

// text as a JSON string, quotes included, on standard output. Paths are bytes: valid UTF-8
// passes through, other bytes become U+FFFD so the document stays valid.
void printJsonString(const std::string& text);
// The same JSON string as text, for documents written to a file.
std::string jsonText(const std::string& text);
