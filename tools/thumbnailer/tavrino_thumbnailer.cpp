// tavrino-thumbnailer: a shared game's card grid for a file manager. It reads the file it
// is given and writes the thumbnail it is told to, nothing else, as a desktop's
// thumbnailer sandbox allows: the grid is the file's own contact sheet, scaled.
#include "package/shared_game.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A contact sheet of a full board is some 27 megapixels; decoded as RGB, the bound keeps
// the program well within 300 MB.
const uint64_t kMaxPixels = uint64_t(32) << 20;
const uint32_t kMaxSide = 32768;
const int kMaxThumbnail = 2048;

int Fail(const std::string& file, const std::string& why)
{
    fprintf(stderr, "tavrino-thumbnailer: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

// The average of the pixels each thumbnail pixel covers.
std::vector<unsigned char> Scale(const std::vector<unsigned char>& rgb, uint32_t width, uint32_t height,
                                 uint32_t toWidth, uint32_t toHeight)
{
    std::vector<uint64_t> sums(size_t(toWidth) * toHeight * 3), counts(size_t(toWidth) * toHeight);
    for (uint32_t y = 0; y < height; ++y)
    {
        const size_t row = size_t(uint64_t(y) * toHeight / height) * toWidth;
        const unsigned char* from = &rgb[size_t(y) * width * 3];
        for (uint32_t x = 0; x < width; ++x, from += 3)
        {
            const size_t at = row + size_t(uint64_t(x) * toWidth / width);
            for (int c = 0; c < 3; ++c)
                sums[at * 3 + c] += from[c];
            ++counts[at];
        }
    }
    std::vector<unsigned char> scaled(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        scaled[i] = (unsigned char)(sums[i] / std::max<uint64_t>(1, counts[i / 3]));
    return scaled;
}

// All of it, to a file made here: a partly written one is removed again.
bool WriteFile(const std::string& path, const void* bytes, size_t size, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return error = strerror(errno), false;
    const char* p = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0)
    {
        const ssize_t wrote = write(fd, p, left);
        if (wrote <= 0)
            break;
        p += wrote, left -= size_t(wrote);
    }
    if (close(fd) != 0 || left > 0)
    {
        error = strerror(errno ? errno : EIO);
        unlink(path.c_str());
        return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    const int size = argc == 4 ? atoi(argv[3]) : 0;
    if (argc != 4 || size <= 0)
    {
        fprintf(stderr, "Usage: tavrino-thumbnailer FILE.tavrino THUMBNAIL.png SIZE\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2];
    std::string error, preview;
    const std::unique_ptr<SharedGame> shared = SharedGame::Open(input, error);
    if (!shared || !shared->Read(SharedGame::kPreviewEntry, SharedGame::kMaxPreviewBytes, preview, error))
    {
        // The reader's sentence names the file already.
        fprintf(stderr, "tavrino-thumbnailer: %s\n", error.c_str());
        return 1;
    }

    // The sheet's size from its header, before a pixel is decoded.
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, preview.data(), preview.size()))
        return Fail(input, std::string("preview.png does not decode as PNG: ") + image.message);
    if (image.width > kMaxSide || image.height > kMaxSide || uint64_t(image.width) * image.height > kMaxPixels)
    {
        png_image_free(&image);
        return Fail(input, "preview.png is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                               " pixels, more than a contact sheet may be");
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    const png_color white = {255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr))
        return Fail(input, std::string("preview.png does not decode as PNG: ") + image.message);
    std::string().swap(preview);

    const uint32_t side = uint32_t(std::min(size, kMaxThumbnail)), largest = std::max(image.width, image.height);
    uint32_t width = image.width, height = image.height;
    if (largest > side)
    {
        width = std::max<uint32_t>(1, uint32_t(uint64_t(image.width) * side / largest));
        height = std::max<uint32_t>(1, uint32_t(uint64_t(image.height) * side / largest));
        rgb = Scale(rgb, image.width, image.height, width, height);
    }

    png_image out;
    memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = width;
    out.height = height;
    out.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_get_memory_size(out, bytes, 0, rgb.data(), 0, nullptr))
        return Fail(output, std::string("cannot encode the thumbnail: ") + out.message);
    std::vector<unsigned char> png(bytes);
    if (!png_image_write_to_memory(&out, png.data(), &bytes, 0, rgb.data(), 0, nullptr))
        return Fail(output, std::string("cannot encode the thumbnail: ") + out.message);
    if (!WriteFile(output, png.data(), size_t(bytes), error))
        return Fail(output, error);
    return 0;
}
