// Writes the program's icon as PNG files for the desktop's icon theme.
// Usage: make_icon OUTPUT_DIR  (writes OUTPUT_DIR/<n>x<n>/apps/tavrino.png)
#include "resources/gridicon.xpm"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_icon OUTPUT_DIR\n");
        return 2;
    }
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxImage::AddHandler(new wxPNGHandler);
    const wxImage icon(gridicon_xpm);
    // Whole multiples with nearest-neighbour scaling keep the pixel drawing sharp.
    for (int scale : {1, 2, 4, 8})
    {
        const int size = icon.GetWidth() * scale;
        const wxString folder = wxString::Format("%s/%dx%d/apps", argv[1], size, size);
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
        const wxImage scaled = icon.Scale(size, size, wxIMAGE_QUALITY_NEAREST);
        if (!scaled.SaveFile(folder + "/tavrino.png", wxBITMAP_TYPE_PNG))
        {
            fprintf(stderr, "make_icon: cannot write %s/tavrino.png\n", static_cast<const char*>(folder.utf8_str()));
            return 1;
        }
    }
    return 0;
}
