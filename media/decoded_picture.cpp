#include "media/decoded_picture.h"

#include "media/decoding_turn.h"
#include "media/heif_picture.h"
#include "media/jpeg_picture.h"
#include "media/webp_picture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace
{
const size_t kMaxSvgBytes = size_t(16) << 20;
// HEIC, AVIF and WebP files are read into memory to be decoded.
const size_t kMaxPackedBytes = size_t(64) << 20;
// librsvg holds an SVG's embedded pictures whole, at four bytes a pixel.
const long long kMaxEmbeddedPixels = 16LL << 20;

struct Prepared
{
    wxSize fit;
    wxSize source;
    bool tooLarge = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data)
{
    Prepared& prepared = *static_cast<Prepared*>(data);
    prepared.source = wxSize(width, height);
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxSourcePixels)
    {
        // A size of nothing stops the decoder before it allocates the picture.
        prepared.tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    // Decoders that can (JPEG) scale while they decode: to no less than four times the fit.
    const double scale = std::min(1.0, 4.0 * std::max(prepared.fit.x, prepared.fit.y) / std::min(width, height));
    if (scale < 1)
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * scale))),
                                   std::max(1, int(std::lround(height * scale))));
}

bool ReadAll(std::FILE* file, size_t limit, std::string& bytes, std::string& error)
{
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
    {
        if (bytes.size() + got > limit)
        {
            error = "is larger than " + std::to_string(limit >> 20) + " MB";
            return false;
        }
        bytes.append(block, got);
    }
    if (ferror(file))
    {
        error = std::string("cannot be read: ") + strerror(errno);
        return false;
    }
    return true;
}

enum class Kind { Jpeg, Png, Gif, Heif, WebP, Svg, Other };

// What a picture file is, from its first bytes, whatever its name says.
Kind Sniff(const std::string& head)
{
    const auto starts = [&](const char* magic, size_t at = 0) {
        return head.compare(at, strlen(magic), magic) == 0;
    };
    if (starts("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (starts("GIF87a") || starts("GIF89a"))
        return Kind::Gif;
    if (starts("RIFF") && starts("WEBP", 8))
        return Kind::WebP;
    // HEIC and AVIF, by the brand of their file type box.
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    if (starts("ftyp", 4))
        for (const char* brand : brands)
            if (starts(brand, 8))
                return Kind::Heif;
    // Gzipped (SVGZ), or XML text after a byte-order mark and blanks.
    if (starts("\x1f\x8b"))
        return Kind::Svg;
    size_t at = starts("\xef\xbb\xbf") ? 3 : 0;
    while (at < head.size() && isspace(static_cast<unsigned char>(head[at])))
        ++at;
    return at < head.size() && head[at] == '<' ? Kind::Svg : Kind::Other;
}

// The size of the picture in `bytes` as its header gives it, decoding no pixels; 0 x 0
// when no loader knows it.
wxSize HeaderSize(const std::string& bytes)
{
    struct Seen
    {
        wxSize size;
        static void OnSize(GdkPixbufLoader* loader, gint width, gint height, gpointer data)
        {
            static_cast<Seen*>(data)->size = wxSize(width, height);
            gdk_pixbuf_loader_set_size(loader, 0, 0);  // stops it before it allocates the picture
        }
    } seen;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(Seen::OnSize), &seen);
    for (size_t at = 0; at < bytes.size() && seen.size == wxSize(); at += 4096)
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at),
                                     std::min<size_t>(4096, bytes.size() - at), nullptr))
            break;
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return seen.size;
}

// The canvas a GIF's first frame is decoded on: its screen, or further where the frame
// reaches further (the loader tells the screen's size but decodes the frame at its own).
wxSize GifSize(std::FILE* file)
{
    unsigned char b[13];
    if (fread(b, 1, 13, file) != 13)
        return wxSize();
    const auto word = [&](int at) { return b[at] | b[at + 1] << 8; };
    const wxSize screen(word(6), word(8));
    // Its colour table and extension blocks come before its first image descriptor.
    if (b[10] & 0x80)
        fseek(file, 3L << ((b[10] & 7) + 1), SEEK_CUR);
    int c;
    while ((c = fgetc(file)) == 0x21)
    {
        fgetc(file);
        for (int length; (length = fgetc(file)) > 0;)
            fseek(file, length, SEEK_CUR);
    }
    if (c != 0x2c || fread(b, 1, 8, file) != 8)
        return screen;
    return wxSize(std::max(screen.x, word(0) + word(4)), std::max(screen.y, word(2) + word(6)));
}

// A gzipped SVG's text, at most `limit` bytes; empty when it does not inflate.
std::string Inflated(const std::string& bytes, size_t limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::string();
    std::string out;
    char block[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() <= limit)
    {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(block, sizeof block - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && out.size() <= limit ? out : std::string();
}

// `text` with XML's character references and named entities replaced by what they
// stand for, so that an address spelled with them is found.
std::string Unescaped(const std::string& text)
{
    static const char* const named[][2] = {{"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}};
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != '&')
        {
            out += text[at];
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '#')
        {
            // Of any length: XML takes any number of leading zeros ("&#0000000100;" is "d").
            const bool hex = at + 2 < text.size() && (text[at + 2] == 'x' || text[at + 2] == 'X');
            const size_t digits = at + (hex ? 3 : 2);
            size_t end = digits;
            while (end < text.size() && (hex ? isxdigit : isdigit)(static_cast<unsigned char>(text[end])))
                ++end;
            if (end > digits && end < text.size() && text[end] == ';')
            {
                const size_t first = std::min(text.find_first_not_of('0', digits), end);
                const unsigned long code = end - first > 8 ? 0 : strtoul(text.c_str() + first, nullptr, hex ? 16 : 10);
                gchar utf8[8] = {};
                if (code > 0 && code <= 0x10FFFF)
                    g_unichar_to_utf8(gunichar(code), utf8);
                out += utf8;
                at = end;
                continue;
            }
        }
        bool replaced = false;
        for (const auto& entity : named)
            if (text.compare(at + 1, strlen(entity[0]), entity[0]) == 0)
            {
                out += entity[1];
                at += strlen(entity[0]);
                replaced = true;
                break;
            }
        if (!replaced)
            out += '&';
    }
    return out;
}

// librsvg decodes the pictures an SVG embeds as data: addresses whole, whatever their
// size, and keeps them together: their pixels, nested SVGs' included, are added into
// `pixels`. Empty when they stay within the bound, else why not.
std::string EmbeddedTooLarge(const std::string& text, long long& pixels, int depth = 0)
{
    // An entity of its own could spell an address that no search of the text finds.
    if (text.find("<!ENTITY") != std::string::npos)
        return "declares XML entities, which this tool does not read";
    const std::string svg = Unescaped(text);
    std::string lower = svg;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find("data:"); at != std::string::npos; at = lower.find("data:", at + 5))
    {
        const size_t comma = svg.find(',', at);
        if (comma == std::string::npos)
            break;
        const bool base64 = lower.compare(at, comma - at, "data:") != 0 &&
                            lower.substr(at, comma - at).find(";base64") != std::string::npos;
        size_t end = comma + 1;
        while (end < svg.size() && !strchr("\"'<>)", svg[end]))
            ++end;
        std::string payload = svg.substr(comma + 1, end - comma - 1);
        if (base64)
        {
            gsize length = 0;
            payload.erase(std::remove_if(payload.begin(), payload.end(), [](char c) { return isspace((unsigned char)c); }),
                          payload.end());
            guchar* decoded = g_base64_decode(payload.c_str(), &length);
            payload.assign(reinterpret_cast<const char*>(decoded), length);
            g_free(decoded);
        }
        else if (char* unescaped = g_uri_unescape_string(payload.c_str(), nullptr))
        {
            payload = unescaped;
            g_free(unescaped);
        }
        if (payload.size() > 1 && static_cast<unsigned char>(payload[0]) == 0x1f &&
            static_cast<unsigned char>(payload[1]) == 0x8b)
            payload = Inflated(payload, kMaxSvgBytes);
        const Kind kind = Sniff(payload.substr(0, 512));
        if (kind == Kind::Svg)
        {
            if (depth >= 2)
                return "embeds SVG pictures more than two deep";
            const std::string inner = EmbeddedTooLarge(payload, pixels, depth + 1);
            if (!inner.empty())
                return inner;
            continue;
        }
        // librsvg hands them to GDK-Pixbuf's loaders, some of which decode all of a
        // picture (HEIC) or of an animation (WebP) before they tell its size.
        if (kind != Kind::Png && kind != Kind::Jpeg && kind != Kind::Gif)
            return "embeds a picture that is not PNG, JPEG or GIF";
        wxSize size = HeaderSize(payload);
        if (std::FILE* gif = kind == Kind::Gif ? fmemopen(&payload[0], payload.size(), "rb") : nullptr)
        {
            size = GifSize(gif);
            fclose(gif);
        }
        if (size.x <= 0 || size.y <= 0)
            return "embeds a picture whose size cannot be read";
        pixels += static_cast<long long>(size.x) * size.y;
        if (pixels > kMaxEmbeddedPixels)
            return "embeds a picture of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                   " pixels; an SVG's embedded pictures may have " + std::to_string(kMaxEmbeddedPixels >> 20) +
                   " megapixels in all";
    }
    return std::string();
}

wxImage FromPixbuf(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const guchar* p = pixels + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            memcpy(rgb + 3 * i, p, 3);
            alpha[i] = hasAlpha ? p[3] : 255;
        }
    return image;
}

DecodedPicture DecodeRaster(std::FILE* file, const char* type, const wxSize& fit)
{
    DecodedPicture decoded;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader)
    {
        decoded.error = std::string("cannot be read: no ") + type + " loader is installed";
        return decoded;
    }
    const bool gif = !strcmp(type, "gif");
    Prepared prepared;
    prepared.fit = fit;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &prepared);
    if (gif)
    {
        prepared.source = GifSize(file);
        rewind(file);
        prepared.tooLarge = static_cast<long long>(prepared.source.x) * prepared.source.y > kMaxSourcePixels;
    }
    GError* error = nullptr;
    char block[65536];
    size_t got;
    long long total = 0;
    bool ok = true;
    while (ok && !prepared.tooLarge && (got = fread(block, 1, sizeof block, file)) > 0)
    {
        total += got;
        if (total > kMaxSourceBytes)
        {
            decoded.error = "is larger than " + std::to_string(kMaxSourceBytes >> 20) + " MB";
            ok = false;
            break;
        }
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(block), got, &error);
    }
    const bool closed = gdk_pixbuf_loader_close(loader, ok && !error ? &error : nullptr);
    if (prepared.tooLarge)
        decoded.error = "is " + std::to_string(prepared.source.x) + " x " + std::to_string(prepared.source.y) +
                        " pixels, more than the " + std::to_string(kMaxSourcePixels >> 20) +
                        " megapixels a picture decoded whole may have to be made into a card";
    else if (decoded.error.empty() && (!ok || !closed || !gdk_pixbuf_loader_get_pixbuf(loader)))
        decoded.error = std::string("is not a picture this tool reads") + (error ? std::string(" (") + error->message + ")" : "");
    if (error)
        g_error_free(error);
    if (decoded.error.empty())
    {
        decoded.source = prepared.source;
        // A phone photo stands the way it was taken.
        GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
        loader = nullptr;
        decoded.image = ScaledToFit(gdk_pixbuf_read_pixels(upright),
                                    wxSize(gdk_pixbuf_get_width(upright), gdk_pixbuf_get_height(upright)),
                                    gdk_pixbuf_get_rowstride(upright), gdk_pixbuf_get_has_alpha(upright), fit);
        g_object_unref(upright);
    }
    if (loader)
        g_object_unref(loader);
    return decoded;
}

DecodedPicture DecodeSvg(std::string bytes, const wxSize& fit)
{
    DecodedPicture decoded;
    if (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b)
    {
        bytes = Inflated(bytes, kMaxSvgBytes);
        if (bytes.empty())
        {
            decoded.error = "is not a picture this tool reads (a damaged or too large SVGZ)";
            return decoded;
        }
    }
    long long embedded = 0;
    decoded.error = EmbeddedTooLarge(bytes, embedded);
    if (!decoded.error.empty())
        return decoded;
    // From its bytes, with no base file: a reference to any other file is never followed.
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
    if (!handle)
    {
        decoded.error = std::string("is not a picture this tool reads (") + (error ? error->message : "SVG") + ")";
        if (error)
            g_error_free(error);
        return decoded;
    }
    double width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 || height <= 0)
    {
        gboolean hasWidth, hasHeight, hasViewBox;
        RsvgLength w, h;
        RsvgRectangle box;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
        width = hasViewBox && box.width > 0 ? box.width : 1;
        height = hasViewBox && box.height > 0 ? box.height : 1;
    }
    decoded.source = wxSize(int(std::lround(width)), int(std::lround(height)));
    // Drawn at twice the fit, then scaled down with the same filter as any other picture.
    const double scale = 2.0 * std::min(fit.x / width, fit.y / height);
    const int w = std::clamp(int(std::lround(width * scale)), 1, 4 * fit.x);
    const int h = std::clamp(int(std::lround(height * scale)), 1, 4 * fit.y);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, double(w), double(h)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!drawn)
        decoded.error = std::string("is not a picture this tool draws (") + (error ? error->message : "SVG") + ")";
    else
    {
        decoded.image = wxImage(w, h, false);
        decoded.image.InitAlpha();
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint32_t pixel;
                memcpy(&pixel, data + size_t(y) * size_t(stride) + 4 * size_t(x), 4);
                const unsigned a = pixel >> 24;
                const auto channel = [&](int shift) {
                    const unsigned v = (pixel >> shift) & 255;
                    return static_cast<unsigned char>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0);
                };
                decoded.image.SetRGB(x, y, channel(16), channel(8), channel(0));
                decoded.image.SetAlpha(x, y, static_cast<unsigned char>(a));
            }
    }
    if (error)
        g_error_free(error);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    // Every part of it refused (references to other files are not followed): a blank card
    // would say nothing.
    bool blank = decoded.image.IsOk();
    for (int y = 0; blank && y < decoded.image.GetHeight(); ++y)
        for (int x = 0; blank && x < decoded.image.GetWidth(); ++x)
            blank = decoded.image.GetAlpha(x, y) == 0;
    if (blank)
    {
        decoded.image = wxImage();
        decoded.error = "draws nothing (the pictures it refers to in other files are never read)";
    }
    return decoded;
}

// `file` decoded as its first bytes say, in a turn of its own.
DecodedPicture Decode(std::FILE* file, const wxSize& fit)
{
    const DecodingTurn turn;
    DecodedPicture decoded;
    std::string head(512, '\0');
    head.resize(fread(&head[0], 1, head.size(), file));
    rewind(file);
    const Kind kind = Sniff(head);
    if (kind == Kind::Jpeg)
        return DecodeJpeg(file, fit);
    if (kind == Kind::Png || kind == Kind::Gif)
        return DecodeRaster(file, kind == Kind::Png ? "png" : "gif", fit);
    if (kind == Kind::Other)
    {
        // Only the formats whose loaders tell a picture's size from its header, before
        // they decode it; others (an icon or QuickTime file wrapping a PNG) decode it first.
        const auto starts = [&](const char* magic) { return head.compare(0, strlen(magic), magic) == 0; };
        const char* type = starts("BM") ? "bmp"
                           : starts("II*") || starts("MM") ? "tiff"
                           : head.size() > 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' ? "pnm"
                           : starts("/* XPM */") ? "xpm"
                                                 : nullptr;
        if (!type)
        {
            decoded.error = "is not a picture this tool reads (only JPEG, PNG, GIF, HEIC, AVIF, WebP, SVG, BMP, TIFF "
                            "and PNM are, known by their content)";
            return decoded;
        }
        return DecodeRaster(file, type, fit);
    }
    // These are decoded from memory; compressed as they are, they are small.
    std::string bytes;
    if (!ReadAll(file, kind == Kind::Svg ? kMaxSvgBytes : kMaxPackedBytes, bytes, decoded.error))
        return decoded;
    return kind == Kind::Svg ? DecodeSvg(std::move(bytes), fit)
           : kind == Kind::Heif ? DecodeHeif(bytes, fit)
                                : DecodeWebP(bytes, fit);
}
}

DecodedPicture DecodePicture(int fd, const std::string&, const wxSize& fit)
{
    DecodedPicture decoded;
    // A stream of its own on the caller's descriptor, read from the start.
    const int own = fd < 0 ? -1 : dup(fd);
    std::FILE* file = own < 0 || lseek(own, 0, SEEK_SET) != 0 ? nullptr : fdopen(own, "rb");
    if (!file)
    {
        decoded.error = std::string("cannot be read: ") + strerror(errno);
        if (own >= 0)
            close(own);
        return decoded;
    }
    decoded = Decode(file, fit);
    fclose(file);
    return decoded;
}

DecodedPicture DecodePictureData(const std::string& bytes, const wxSize& fit)
{
    DecodedPicture decoded;
    std::FILE* file = bytes.empty() ? nullptr : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file)
    {
        decoded.error = "is not a picture this tool reads";
        return decoded;
    }
    decoded = Decode(file, fit);
    fclose(file);
    return decoded;
}

wxImage ScaledToFit(const unsigned char* pixels, const wxSize& size, int stride, bool alpha, const wxSize& fit)
{
    GdkPixbuf* whole = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, alpha, 8, size.x, size.y, stride,
                                                nullptr, nullptr);
    const double scale = std::min(1.0, 4.0 * std::max(fit.x, fit.y) / std::min(size.x, size.y));
    // Only the small copy is converted.
    GdkPixbuf* smaller = scale < 0.5 ? gdk_pixbuf_scale_simple(whole, std::max(1, int(std::lround(size.x * scale))),
                                                               std::max(1, int(std::lround(size.y * scale))),
                                                               GDK_INTERP_BILINEAR)
                                     : nullptr;
    wxImage image = FromPixbuf(smaller ? smaller : whole);
    if (smaller)
        g_object_unref(smaller);
    g_object_unref(whole);
    return image;
}
