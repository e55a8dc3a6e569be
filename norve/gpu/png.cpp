#include "norve/gpu/png.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace norve_gpu {

namespace {

// libpng reports errors through a callback that must not return; the message is kept and
// control goes back to the writer through libpng's own setjmp point.
void on_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::string> write_png(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width,
                                     uint32_t height) {
    if (width == 0 || height == 0 || pixels.size() != static_cast<size_t>(width) * height * 4)
        return std::string("The PNG image has no pixels or does not match its size");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::string(std::strerror(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    char buffer[8192];  // outlives the stream: closed below
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);

    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return std::string("The PNG writer could not start");
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width * 4);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    bool flushed = std::fflush(file) == 0;
    if (!flushed && error.empty()) error = std::strerror(errno);
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    if (!error.empty()) return error;
    return std::nullopt;
}

}  // namespace norve_gpu
