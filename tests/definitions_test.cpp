/*
 * Pins down how definition text becomes keyed values and how several sources merge into one table.
 * The first tests parse strings directly; the later ones build a package of loose files and
 * archive entries and read it through ResourceManager. Parsing keeps a value as written, and
 * GetNumber or GetText interprets it on request.
 */
#include "assets/definition_table.h"
#include "assets/resource_manager.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
wxString Value(const std::string& file, int32_t key)
{
    DefinitionTable table;
    table.ParseDefinitions(file);
    const wxString* value = table.Find(key);
    // The marker keeps an absent key apart from one defined with an empty value.
    return value ? *value : wxString("<missing>");
}
}

TEST(DefinitionsTest, LineRules)
{
    struct Case
    {
        std::string file;
        int32_t key;
        const char* value;
    };
    // Numbers wrap to 32 bits and lose their sign, both in the file and in the lookup. 2147483648
    // wraps to INT_MIN, whose positive twin does not fit, so it stays negative.
    const Case cases[] = {
        {"1000=6\n1000=8\n", 1000, "6"},                      // first definition wins
        {"1000=6\r\n1001=7\r\n", 1001, "7"},                  // CRLF
        {"1000=6\r1001=7\r", 1000, "6"},                      // lone CR
        {"1000=6\r1001=7", 1001, "7"},                        // no line end after the last line
        {" 1002 = 90 \n", 1002, " 90 "},                      // value kept with its spaces
        {"\t+1002=x\n", 1002, "x"},                           // atol skips white space and takes "+"
        {"//1000=5\n", 1000, "<missing>"},                    // comment
        {" //1000=5\n", 0, "5"},                              // not a comment: key 0
        {"-1000=7\n", 1000, "7"},                             // absolute value
        {"1000=7\n", -1000, "7"},
        {"1005=a=b\n", 1005, "a=b"},                          // only the first "=" splits
        {"1005=\n", 1005, ""},                                // empty value
        {"no equals\n\n1000=1\n", 1000, "1"},                 // lines without "=" skipped
        {"=x\n", 0, "x"},                                     // no digits: key 0
        {"12ab=x\n", 12, "x"},                                // digits up to the first other character
        {"4294968296=wrapped\n", 1000, "wrapped"},            // 2^32 + 1000 wraps to 1000
        {"-2147483648=min\n", INT_MIN, "min"},                // the one key without a positive twin
        {"2147483648=min\n", INT_MIN, "min"},
        {"1005=K\xc3\xa4se\n", 1005, "K\xc3\xa4se"},          // UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.file, c.key), wxString::FromUTF8(c.value)) << c.file;
    // 0xE4 followed by "s" is not valid UTF-8, so the text is read as Latin-1, where that byte is
    // the same letter.
    EXPECT_EQ(Value("1005=K\xe4se\n", 1005), wxString::FromUTF8("K\xc3\xa4se"));  // Latin-1
}

TEST(DefinitionsTest, NoCarriageReturnEverReachesAValue)
{
    for (const char* file : {"1005=t\r\n", "1005=t\r", "1005=t\n\r\n", "1005=t"})
        EXPECT_EQ(Value(file, 1005), "t");
}

TEST(DefinitionsTest, HugeInputsParseWithoutTrouble)
{
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += std::to_string(i) + "=v" + std::to_string(i) + "\n";
    EXPECT_EQ(Value(many, 99999), "v99999");
    // The short line after the megabyte of "x" shows that the long value ends where it should.
    const std::string longLine = "1005=" + std::string(1 << 20, 'x') + "\n1000=3";
    EXPECT_EQ(Value(longLine, 1005).length(), size_t(1) << 20);
    EXPECT_EQ(Value(longLine, 1000), "3");
    // The digits wrap instead of stopping at a largest value: 10^20 - 1 modulo 2^32 is 1661992959.
    EXPECT_EQ(DefinitionTable::ParseInteger("99999999999999999999"), int32_t(uint32_t(1661992959u)));
}

TEST(DefinitionsTest, FilesMergeAlongThePrefixChainFirstSourceWinning)
{
    TestPackage p;
    // The doubled backslashes put a literal \n and \t into the file; GetText turns them into a
    // line break and a tab.
    p.File("definitions.txt", "1000=8\n1001=4\n1002=12px\n1005=Title\\nwith\\tescapes\n");
    p.File("ger/definitions.txt", "1000=6\n");
    p.Entry("ger/definitions.txt", "1001=5\n1000=99\n");
    p.Entry("definitions.txt", "1003=70\n1001=98\n");
    p.WriteArchive();
    ResourceManager resources(p.Root());
    EXPECT_EQ(resources.GetNumber(1000), 6);   // ger file
    EXPECT_EQ(resources.GetNumber(1001), 5);   // ger entry beats the plain file
    EXPECT_EQ(resources.GetNumber(1002), 12);  // leading number
    EXPECT_EQ(resources.GetNumber(1003), 70);  // plain entry
    EXPECT_EQ(resources.GetText(1005), "Title\nwith\tescapes");
    // Text without a leading number reads as 0.
    EXPECT_EQ(resources.GetNumber(1005), 0);
    EXPECT_EQ(resources.GetText(4711), "");
}

TEST(DefinitionsTest, TableIsReadOnceAndStaysAsFirstRead)
{
    TestPackage p;
    ResourceManager resources(p.Root());
    // This first lookup fixes the table, even though there is nothing to read yet.
    EXPECT_EQ(resources.GetNumber(1000), 0);
    p.File("definitions.txt", "1000=6\n");
    EXPECT_EQ(resources.GetNumber(1000), 0);
}

TEST(DefinitionsTest, UnreadableDirectoryFileIsSkipped)
{
    TestPackage p;
    // A folder takes the file's name, so the path exists but cannot be read, and the archive entry
    // of that name has to supply the value.
    p.Folder("ger/definitions.txt");
    p.Entry("ger/definitions.txt", "1000=6\n");
    p.WriteArchive();
    EXPECT_EQ(ResourceManager(p.Root()).GetNumber(1000), 6);
}
