#ifndef PACKAGE_PRINTABLE_LINE_H
#define PACKAGE_PRINTABLE_LINE_H

#include <cstdio>
#include <string>

/// Text for one line of the tool's output, whatever a file name or title holds: newlines,
/// tabs and other control characters are written as escapes.
inline std::string PrintableLine(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            out += "\\n";
        else if (byte == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            char code[5];
            snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        }
        else
            out += c;
    }
    return out;
}

#endif
