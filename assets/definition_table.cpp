/*
 * Turns the bytes of a text file into a map from 32-bit keys to texts. ParseDefinitions cuts the
 * bytes into lines and splits each at its first '='; ParseInteger reads the left part as the key
 * and Add stores the right part. Add and Find both pass the key through Fold, so a lookup with
 * either sign reaches the same entry.
 */
#include "assets/definition_table.h"

#include "assets/package_text.h"

#include <cstring>

namespace
{
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}

uint32_t DefinitionTable::Fold(int32_t key)
{
    const uint32_t bits = static_cast<uint32_t>(key);
    // Negated as unsigned, because -INT32_MIN does not fit an int32_t: -5 gives 5, INT32_MIN gives
    // 2147483648.
    return key < 0 ? 0u - bits : bits;
}

int32_t DefinitionTable::ParseInteger(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t value = 0;  // unsigned arithmetic wraps instead of overflowing
    // Stops at the first character that is no digit: "12 x" gives 12, and text without digits
    // gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t DefinitionTable::ParseInteger(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return ParseInteger(utf8.data(), utf8.length());
}

void DefinitionTable::ParseDefinitions(const std::string& bytes)
{
    const size_t size = bytes.size();
    size_t start = 0;
    while (start < size)
    {
        size_t end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const char* line = bytes.data() + start;
        const size_t length = end - start;

        // A line ends at LF, CRLF or a lone CR.
        start = end;
        if (start < size && bytes[start++] == '\r' && start < size && bytes[start] == '\n')
            ++start;

        if (length >= 2 && line[0] == '/' && line[1] == '/')
            continue;
        // Later '=' signs belong to the value: "7=a=b" defines 7 as "a=b".
        const void* equals = memchr(line, '=', length);
        if (!equals)
            continue;
        const size_t keyLength = static_cast<const char*>(equals) - line;
        Add(ParseInteger(line, keyLength),
            TextFromBytes(line + keyLength + 1, length - keyLength - 1));
    }
}

bool DefinitionTable::Add(int32_t key, const wxString& value)
{
    return m_entries.emplace(Fold(key), value).second;
}

const wxString* DefinitionTable::Find(int32_t key) const
{
    const auto it = m_entries.find(Fold(key));
    // The pointer leads into the map; a later Add leaves it valid, since unordered_map does not
    // move its elements.
    return it == m_entries.end() ? nullptr : &it->second;
}
