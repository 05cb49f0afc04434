/*
 * Checks how an asset store finds, reads and lists the files of a package that may exist as a
 * folder tree, as an archive, or as both. The tests first lay out files and entries with a
 * TestPackage, then write its archive, and then ask a store rooted there. Found turns a lookup
 * into a string and Listed turns a listing of fields into an array, so an expectation is a plain
 * comparison. A recurring question is whether a bad candidate ends the search or lets it go on to
 * the next one.
 */
#include "assets/asset_store.h"
#include "assets/sound.h"
#include "tests/test_package.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/stream.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace
{
// What FindStream delivers for a name, or "<none>".
std::string Found(const AssetStore& store, const wxString& name)
{
    std::unique_ptr<wxInputStream> stream(store.FindStream(name));
    if (!stream)
        return "<none>";
    std::string bytes;
    AssetStore::ReadAll(*stream, bytes);
    return bytes;
}

// Takes the list by value, so a caller can pass the same starting list again and it will not have
// grown.
wxArrayString Listed(const AssetStore& store, wxArrayString list = wxArrayString())
{
    store.ListFiles(list, "fields", "*.*");
    return list;
}

// Keeps the order of the list. A test that does not care about the order sorts the list before it
// comes here.
std::vector<std::string> Strings(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const wxString& s : list)
        out.push_back(s.ToStdString());
    return out;
}
}

TEST(AssetStoreTest, ComposesBaseDirectoryFromDirectoryAndSubFolder)
{
    struct Case
    {
        const char* directory;
        const char* subFolder;
        const char* base;
    };
    // An empty directory becomes "." and an empty subfolder "res". One closing slash is dropped,
    // as "/tmp/" shows, but a closing backslash stays, so "C:\\" gives "C:\\/rsrc/res". A slash in
    // front of the subfolder makes no difference.
    const Case cases[] = {
        {"", "", "./rsrc/res"},         {"C:\\x", "", "C:\\x/rsrc/res"},   {"C:\\", "", "C:\\/rsrc/res"},
        {"/tmp/", "", "/tmp/rsrc/res"}, {"/w", "data", "/w/rsrc/data"}, {"/w", "/data", "/w/rsrc/data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssetStore(c.directory, c.subFolder, 0).GetBaseDirectory(), c.base) << c.directory;
    EXPECT_EQ(AssetStore("/w", "", 0).GetLanguagePrefix(), "ger/");
    EXPECT_EQ(AssetStore("/w", "", 2).GetLanguagePrefix(), "ita/");
}

TEST(AssetStoreTest, ParentPrefixDropsTheLastFolder)
{
    // The closing slash does not count as a cut: "a/b/c/" is cut after the slash before "c" and
    // leaves "a/b/". With no earlier folder the result is empty, also for "/a/", where a bare "/"
    // might be expected.
    const std::pair<const char*, const char*> cases[] = {
        {"ger/", ""}, {"a/b/", "a/"}, {"a/b/c/", "a/b/"}, {"ger", ""}, {"a", ""}, {"", ""}, {"/", ""}, {"/a/", ""},
    };
    for (const auto& [before, after] : cases)
    {
        // ParentPrefix changes its argument in place, so each case works on its own copy.
        wxString prefix = before;
        AssetStore::ParentPrefix(prefix);
        EXPECT_EQ(prefix, after) << before;
    }
}

TEST(AssetStoreTest, FindStreamWalksLanguageTreeArchiveThenPlain)
{
    TestPackage p;
    // One store serves the whole test and is made before there is anything to find, so it must
    // notice files and archives that appear later. The candidates are added from last choice to
    // first, and each new one must win over those already there.
    AssetStore store(p.Root(), "", 0);
    EXPECT_EQ(Found(store, "wav/winner.wav"), "<none>");  // no package at all

    p.Entry("wav/winner.wav", "plain entry");
    p.WriteArchive();
    EXPECT_EQ(Found(store, "wav/winner.wav"), "plain entry");

    p.File("wav/winner.wav", "plain file");  // the plain file comes before the plain entry
    EXPECT_EQ(Found(store, "wav/winner.wav"), "plain file");

    p.Entry("ger/wav/winner.wav", "ger entry");
    p.WriteArchive();
    EXPECT_EQ(Found(store, "wav/winner.wav"), "ger entry");

    p.File("ger/wav/winner.wav", "ger file");
    EXPECT_EQ(Found(store, "wav/winner.wav"), "ger file");
}

TEST(AssetStoreTest, ExistingDirectoryCandidateEndsTheSearchEvenWhenItCannotBeRead)
{
    TestPackage p;
    p.Folder("ger/wav/winner.wav");
    p.File("wav/winner.wav", "plain file");
    p.Entry("ger/wav/winner.wav", "ger entry");
    p.WriteArchive();
    EXPECT_EQ(Found(AssetStore(p.Root(), "", 0), "wav/winner.wav"), "<none>");
}

TEST(AssetStoreTest, ArchiveEntriesMatchWithoutCaseAndWithBackslashes)
{
    TestPackage p;
    // The stored names and the names asked for differ in both directions: upper case and a
    // backslash in the archive here, a backslash and upper case in the request for the cat below.
    p.Entry("WAV\\Winner.WAV", "stored with backslash");
    p.Entry("Fields/Cat.wav", "cat");
    p.WriteArchive();
    AssetStore store(p.Root(), "", 0);
    EXPECT_EQ(Found(store, "wav/winner.wav"), "stored with backslash");
    EXPECT_EQ(Found(store, "fields\\cat.WAV"), "cat");
    // The listing compares the folder with case, so Fields/ is not fields/.
    EXPECT_TRUE(Listed(store).empty());
}

TEST(AssetStoreTest, EmptyAssetIsFoundAndReadsAsNothing)
{
    TestPackage p;
    p.File("empty.wav", "");
    p.Entry("fields/empty.wav", "");
    p.WriteArchive();
    AssetStore store(p.Root(), "", 0);
    EXPECT_EQ(Found(store, "empty.wav"), "");
    EXPECT_EQ(Found(store, "fields/empty.wav"), "");
    // An empty asset still gives a Sound object, one that is not Ok; a null pointer is kept for an
    // asset that was not found.
    std::unique_ptr<Sound> sound = store.LoadSound("empty.wav");
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->IsOk());
    EXPECT_FALSE(store.LoadSound("missing.wav"));
}

TEST(AssetStoreTest, DamagedArchiveIsAFailedCandidate)
{
    TestPackage p;
    p.File("wav/winner.wav", "plain file");
    p.Entry("ger/wav/winner.wav", PatternBytes(5000));
    const std::string good = p.ArchiveBytes();
    AssetStore store(p.Root(), "", 0);
    // The first half of a good archive lacks the directory at its end, the second is no archive at
    // all, and the third stops right after the signature of a local header.
    const std::string damaged[] = {good.substr(0, good.size() / 2), PatternBytes(3000), std::string("PK\3\4", 4)};
    for (const std::string& bytes : damaged)
    {
        p.RawArchive(bytes);
        // The comparison below covers found.size() bytes, so it accepts a beginning of the pattern
        // of any length, even none.
        const std::string found = Found(store, "wav/winner.wav");
        // Either the plain file or whatever part of the entry could be read; never a crash.
        EXPECT_TRUE(found == "plain file" || PatternBytes(5000).compare(0, found.size(), found) == 0);
        EXPECT_TRUE(Listed(store).empty());
    }
}

TEST(AssetStoreTest, SoundsOfEverySizeAreReadExactlyFromTreeAndArchive)
{
    TestPackage p;
    // Lies on both sides of 16384, where reading in blocks of that size would lose or repeat a
    // byte; 40000 would be two such blocks and 7232 bytes more.
    const size_t sizes[] = {1, 16383, 16384, 16385, 40000};
    for (size_t size : sizes)
    {
        p.File("tree/" + std::to_string(size) + ".wav", PatternBytes(size));
        p.Entry("zip/" + std::to_string(size) + ".wav", PatternBytes(size));
    }
    p.WriteArchive();
    AssetStore store(p.Root(), "", 0);
    for (const char* where : {"tree/", "zip/"})
        for (size_t size : sizes)
        {
            std::unique_ptr<Sound> sound = store.LoadSound(wxString(where) + std::to_string(size) + ".wav");
            ASSERT_TRUE(sound) << where << size;
            const std::vector<unsigned char>& data = sound->GetData();
            EXPECT_EQ(std::string(data.begin(), data.end()), PatternBytes(size)) << where << size;
        }
}

TEST(AssetStoreTest, ListFilesGivesLanguageHitsFirstInTheirOwnForms)
{
    TestPackage p;
    p.File("fields/cat.wav", "c");
    p.Entry("ger/fields/cat.wav", "c");
    p.Entry("fields/dog.wav", "d");
    p.WriteArchive();
    AssetStore store(p.Root(), "", 0);
    // The same file name is listed twice when both the language folder and the plain one have it.
    // A hit from the archive's language folder keeps its "ger/" in front.
    EXPECT_EQ(Strings(Listed(store)), (std::vector<std::string>{"ger/fields/cat.wav", "fields/cat.wav", "fields/dog.wav"}));

    // A list that already holds names keeps them in front.
    wxArrayString list;
    list.Add("kept");
    EXPECT_EQ(Strings(Listed(store, list)).front(), "kept");
    // One kept name and the three found ones; the call before left the list itself unchanged.
    EXPECT_EQ(Listed(store, list).size(), 4u);
}

TEST(AssetStoreTest, ListFilesSkipsSubFoldersFoldersAndNamesWithoutDot)
{
    TestPackage p;
    p.File("fields/a.gif", "a");
    p.File("fields/noext", "n");
    p.File("fields/deeper/b.gif", "b");
    p.Folder("fields/folder.gif");
    // Listed as "fields/c.wav": a language file from the tree loses its "ger/", unlike a language
    // entry from the archive.
    p.File("ger/fields/c.wav", "c");
    p.Entry("fields/deeper/d.gif", "d");
    p.Entry("fields\\e.gif", "e");
    p.Entry("fields/", "");
    p.WriteArchive();
    wxArrayString list = Listed(AssetStore(p.Root(), "", 0));
    // Sorted because the names come from the language tree, the plain tree and the archive, and
    // only their set matters here. The entry stored with a backslash comes back with a slash.
    list.Sort();
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"fields/a.gif", "fields/c.wav", "fields/e.gif"}));
}

TEST(AssetStoreTest, ListFilesWorksWithOnlyTreeOrOnlyArchive)
{
    TestPackage tree;
    tree.File("fields/a.gif", "a");
    EXPECT_EQ(Strings(Listed(AssetStore(tree.Root(), "", 0))), std::vector<std::string>{"fields/a.gif"});

    TestPackage archive;
    archive.Entry("fields/b.gif", "b");
    archive.WriteArchive();
    EXPECT_EQ(Strings(Listed(AssetStore(archive.Root(), "", 0))), std::vector<std::string>{"fields/b.gif"});
}

namespace
{
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        // Appends by count, so zero bytes inside a file are kept.
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, got);
        fclose(file);
    }
    return bytes;
}
}

TEST(AssetStoreTest, ArchivesFromCommonWritersReadWithTheTreesBytes)
{
    // Each archive holds tree/ as its writer stores it: Info-ZIP zip deflated and -0, to a
    // file and to a pipe; Python's zipfile to a file and to a stream that cannot seek (sizes
    // only in a data descriptor); 7z; bsdtar; and names with backslashes.
    const std::string data = std::string(TAVRINO_TEST_DATA) + "/archives/";
    const char* const archives[] = {"infozip_deflated",  "infozip_stored",  "infozip_deflated_pipe",
                                    "infozip_stored_pipe", "python_deflated", "python_stored",
                                    "python_deflated_stream", "python_stored_stream", "sevenzip",
                                    "bsdtar_deflated", "bsdtar_stored",   "bsdtar_pipe",
                                    "backslashes"};
    const char* const names[] = {"definitions.txt", "fields/bell.wav", "fields/drum.wav", "png/background.gif"};
    for (const char* archive : archives)
    {
        SCOPED_TRACE(archive);
        // A new package for each archive, so that nothing from the one before can answer a lookup.
        TestPackage p;
        p.RawArchive(FileBytes(data + archive + ".zip"));
        AssetStore store(p.Root(), "", 0);
        for (const char* name : names)
            EXPECT_EQ(Found(store, name), FileBytes(data + "tree/" + name)) << name;
        wxArrayString list = Listed(store);
        list.Sort();
        // Each archive also holds a text file and a picture in another folder; neither may show up
        // in the listing of fields.
        EXPECT_EQ(Strings(list), (std::vector<std::string>{"fields/bell.wav", "fields/drum.wav"}));
    }
}

TEST(AssetStoreTest, OnlyRegularFilesAreOpenedFromTheTree)
{
    // A device or a pipe under an asset's name would never end or never start: it counts
    // as a file that exists but cannot be opened, and hides the archive like one.
    TestPackage p;
    p.File("wav/winner.wav", "plain file");
    // The folder has to be there before the link can be made in it.
    p.Folder("ger/wav");
    p.Entry("ger/wav/winner.wav", "ger entry");
    p.Entry("ger/fields/pipe.wav", "ger entry");
    p.WriteArchive();
    AssetStore store(p.Root(), "", 0);
    const wxString zero = p.Root() + "/rsrc/res/ger/wav/winner.wav";
    ASSERT_EQ(symlink("/dev/zero", zero.fn_str()), 0);
    wxString origin, fault;
    EXPECT_EQ(store.FindStream("wav/winner.wav", &origin, &fault), nullptr);
    EXPECT_EQ(origin, zero);
    EXPECT_EQ(fault, "is not a regular file");

    p.Folder("ger/fields");
    const wxString pipe = p.Root() + "/rsrc/res/ger/fields/pipe.wav";
    // Opening a pipe to read waits for a writer, and none comes, so a store that opened it would
    // hang the test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.fn_str(), 0644), 0);
    EXPECT_FALSE(store.LoadSound("fields/pipe.wav"));
    EXPECT_FALSE(store.LoadImage("fields/pipe.wav", wxBITMAP_TYPE_GIF).IsOk());

    // A link to a regular file is read like the file.
    ASSERT_EQ(unlink(zero.fn_str()), 0);
    ASSERT_EQ(symlink((p.Root() + "/rsrc/res/wav/winner.wav").fn_str(), zero.fn_str()), 0);
    EXPECT_EQ(Found(store, "wav/winner.wav"), "plain file");
}

TEST(AssetStoreTest, AssetsOverTheBoundCannotBeOpened)
{
    TestPackage p;
    // Exactly the bound is still allowed; the one byte added below makes the first size that is
    // refused.
    std::string bytes(kMaxAssetBytes, '\0');
    p.File("tree/at.wav", bytes);
    p.Entry("zip/at.wav", bytes);
    bytes.push_back('\0');
    p.File("tree/over.wav", bytes);
    p.Entry("zip/over.wav", bytes);
    p.Entry("wav/winner.wav", "plain entry");
    p.WriteArchive();
    bytes.clear();
    // Clearing alone may keep the memory of the large string; this asks for it back before the
    // store loads sounds of that size.
    bytes.shrink_to_fit();
    AssetStore store(p.Root(), "", 0);
    for (const char* name : {"tree/at.wav", "zip/at.wav"})
    {
        std::unique_ptr<Sound> sound = store.LoadSound(name);
        ASSERT_TRUE(sound) << name;
        EXPECT_EQ(sound->GetData().size(), kMaxAssetBytes) << name;
    }
    for (const char* name : {"tree/over.wav", "zip/over.wav"})
    {
        // A refusal still names the candidate it concerns, so origin is filled although no sound
        // comes back.
        wxString origin, fault;
        EXPECT_FALSE(store.LoadSound(name, &origin, &fault)) << name;
        EXPECT_FALSE(origin.empty()) << name;
        EXPECT_EQ(fault, "is larger than 16 MB") << name;
    }
}

TEST(AssetStoreTest, FolderEntriesAndEntriesThatDoNotOpenAreSkipped)
{
    TestPackage p;
    // The closing slash makes this a folder entry. In the archive it is passed over and the search
    // goes on, while a real folder of that name in the tree ends it.
    p.Entry("ger/wav/winner.wav/", "");
    p.Entry("ger/png/x.gif", "damaged header");
    p.Entry("wav/winner.wav", "plain entry");
    p.Entry("png/x.gif", "plain x");
    std::string zip = p.ArchiveBytes();
    // Spoil the local header of ger/png/x.gif; the directory at the end still names it.
    const size_t header = zip.find(std::string("PK\3\4", 4), zip.find("ger/png/x.gif") - 30);
    ASSERT_NE(header, std::string::npos);
    // A local header has 30 fixed bytes before the name, so the search began at its signature.
    // Changing the third byte of the signature makes the entry impossible to open while the
    // archive can still be listed.
    zip[header + 2] = 'X';
    p.RawArchive(zip);
    AssetStore store(p.Root(), "", 0);
    EXPECT_EQ(Found(store, "wav/winner.wav"), "plain entry");
    EXPECT_EQ(Found(store, "png/x.gif"), "plain x");
}

TEST(AssetStoreTest, ArchiveListingMatchesDotFilesAsTheToolkitDoes)
{
    TestPackage p;
    // A listing that took a leading dot to mean a hidden file would drop this name.
    p.Entry("fields/.hid2.wav", "h");
    p.Entry("fields/a.wav", "a");
    p.WriteArchive();
    EXPECT_EQ(Strings(Listed(AssetStore(p.Root(), "", 0))),
              (std::vector<std::string>{"fields/.hid2.wav", "fields/a.wav"}));
}
