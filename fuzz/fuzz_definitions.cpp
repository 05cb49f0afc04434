// Definitions files: any bytes, read line by line into a table.
#include "assets/definition_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartToolkit();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    DefinitionTable table;
    table.ParseDefinitions(bytes);
    table.ParseDefinitions(bytes);  // a second file: every key is already there
    for (int32_t key : {0, 1000, 1001, 1002, 1003, 1005, -1000, INT32_MIN, INT32_MAX})
        if (const wxString* value = table.Find(key))
            DefinitionTable::ParseInteger(*value);
    DefinitionTable::ParseInteger(reinterpret_cast<const char*>(data), size);
    return 0;
}
