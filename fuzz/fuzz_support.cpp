/*
 * Gives the fuzz targets a toolkit started once per process and one scratch folder that their
 * inputs are written into. The folder is made on first use, and each write replaces the file's
 * earlier content.
 */
#include "fuzz/fuzz_support.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void StartToolkit()
{
    static wxInitializer* initializer = nullptr;
    if (initializer)
        return;
    // Set before any sound is played, so that SDL picks its dummy driver and needs no device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    initializer = new wxInitializer;
    wxLog::EnableLogging(false);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxPNGHandler);
}

const wxString& ScratchRoot()
{
    static const wxString root = [] {
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/tavrino-fuzz-XXXXXX";
        const wxString made = mkdtemp(pattern);
        wxFileName::Mkdir(made + "/rsrc/res/fields", 0755, wxPATH_MKDIR_FULL);
        return made;
    }();
    return root;
}

void WriteScratch(const std::string& relative, const uint8_t* data, size_t size)
{
    FILE* file = fopen((ScratchRoot() + "/" + relative).fn_str(), "wb");
    if (!file)
        abort();
    fwrite(data, 1, size, file);
    fclose(file);
}

void RemoveScratch(const std::string& relative)
{
    remove((ScratchRoot() + "/" + relative).fn_str());
}
