#include "norve/gpu/png.hpp"

#include <png.h>

#include <new>

#include "norve/utils/files.hpp"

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

// The encoder's output goes to memory; running out of it is an encoder error (no exception
// may cross libpng's C frames).
void append_encoded(png_structp png, png_bytep data, png_size_t length) {
    auto* encoded = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        encoded->insert(encoded->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) png_error(png, "Out of memory");
}

}  // namespace

std::optional<std::string> write_png(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width,
                                     uint32_t height) {
    if (width == 0 || height == 0 || pixels.size() != static_cast<size_t>(width) * height * 4)
        return std::string("The PNG image has no pixels or does not match its size");
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::string("The PNG writer could not start");
    }
    // Encoded in memory first, so that the file is written whole in one replacement.
    std::vector<uint8_t> encoded;  // outlives the encoder: destroyed below
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width * 4);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &encoded, append_encoded, nullptr);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (!error.empty()) return error;
    if (auto failed = norve_utils::files::replace_file(path, encoded)) return failed->text;
    return std::nullopt;
}

}  // namespace norve_gpu
