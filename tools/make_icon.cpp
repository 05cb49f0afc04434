// Renders the program's icon from its SVG, with librsvg, at the sizes a desktop asks for:
// PNG files for the hicolor icon theme, and a source file that puts the same PNGs into
// the program for its window's icon bundle.
// Usage: make_icon ICON.svg ICON_DIR SOURCE.cpp [SMALL.svg]
//   writes ICON_DIR/<n>x<n>/apps/org.tavrino.Tavrino.png and SOURCE.cpp; SMALL.svg, drawn
//   on a 16-pixel grid, gives the 16-pixel icon, where the full drawing is a smudge.
#include "resources/window_icons.h"

#include <librsvg/rsvg.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool Render(RsvgHandle* svg, int size, std::string& png)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, double(size), double(size)};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(svg, cr, &viewport, &error);
    if (error)
    {
        fprintf(stderr, "make_icon: %s\n", error->message);
        g_error_free(error);
    }
    cairo_destroy(cr);
    png.clear();
    const bool written = drawn && cairo_surface_write_to_png_stream(surface, Append, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}
}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        fprintf(stderr, "usage: make_icon ICON.svg ICON_DIR SOURCE.cpp [SMALL.svg]\n");
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(argv[1], &error);
    RsvgHandle* small = argc == 5 ? rsvg_handle_new_from_file(argv[4], &error) : nullptr;
    if (!svg || (argc == 5 && !small))
    {
        fprintf(stderr, "make_icon: %s: %s\n", argv[!svg ? 1 : 4], error ? error->message : "cannot be read");
        return 1;
    }
    std::string source = "// Made by tools/make_icon from the icon's SVG; do not edit.\n"
                         "#include \"resources/window_icons.h\"\n\nnamespace\n{\n";
    std::string table = "const WindowIcon kWindowIcons[] = {\n";
    for (int size : kSizes)
    {
        std::string png;
        if (!Render(small && size <= 16 ? small : svg, size, png))
            return 1;
        const std::string folder = std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        MakeFolders(folder);
        std::ofstream(folder + "/" + kApplicationId + ".png", std::ios::binary) << png;
        source += "const unsigned char kPng" + std::to_string(size) + "[] = {";
        for (size_t i = 0; i < png.size(); ++i)
            source += (i % 24 ? "" : "\n    ") + std::to_string(static_cast<unsigned char>(png[i])) + ",";
        source += "\n};\n";
        table += "    {" + std::to_string(size) + ", kPng" + std::to_string(size) + ", sizeof kPng" +
                 std::to_string(size) + "},\n";
    }
    g_object_unref(svg);
    if (small)
        g_object_unref(small);
    source += "}\n\n" + table + "};\nconst size_t kWindowIconCount = " + std::to_string(std::size(kSizes)) + ";\n";
    std::ofstream out(argv[3]);
    out << source;
    return out ? 0 : 1;
}
