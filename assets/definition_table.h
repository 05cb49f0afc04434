#ifndef ASSETS_DEFINITION_TABLE_H
#define ASSETS_DEFINITION_TABLE_H

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <unordered_map>

/// Integer keys to texts, read from "key=value" lines. A negative key names
/// the same entry as its positive counterpart, and the first definition wins.
class DefinitionTable
{
public:
    /// Adds the definitions of a whole file's bytes; keys already present keep their value.
    void ParseDefinitions(const std::string& bytes);

    /// The key's value, or nullptr when the key is not defined.
    const wxString* Find(int32_t key) const;

    bool Add(int32_t key, const wxString& value);
    size_t Size() const { return m_entries.size(); }

    /// Reads a decimal integer the way the C library's atol does, with 32-bit wrap-around.
    static int32_t ParseInteger(const char* text, size_t length);
    static int32_t ParseInteger(const wxString& text);

private:
    // Keys are stored by magnitude, which also makes INT32_MIN well defined.
    static uint32_t Fold(int32_t key);

    std::unordered_map<uint32_t, wxString> m_entries;
};

#endif
