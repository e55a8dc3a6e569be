// The PNG writer: what it writes decodes to the same RGBA rows, top row first; failures
// come back as text instead of a half-written success.
#include <gtest/gtest.h>
#include <png.h>

#include "norve/gpu/png.hpp"
#include "support/temp_folder.hpp"

namespace {

// Files from `write_png` are read back with libpng's simplified API, so the check does not rest on
// the writer's own idea of the format. `decode` returns no pixels when the file can't be read and
// leaves both sizes untouched, which makes the round trip fail on its comparison. The failure
// cases need no decoding: they look only for an error text.
std::vector<uint8_t> decode(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so that is set first: 3 x 2 pixels of RGBA need 24
    // bytes.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

TEST(Png, RoundTripsRowsTopToBottom) {
    test_support::TempFolder folder;
    // The pixels all differ, so swapped rows, columns or channels show. The blue one with alpha 0
    // must keep its 255, which premultiplying would lose.
    std::vector<uint8_t> pixels = {
        255, 0, 0, 255,  0, 255, 0, 128,  0, 0, 255, 0,     // top row
        1, 2, 3, 4,      250, 251, 252, 253, 9, 8, 7, 6,    // bottom row
    };
    std::string path = folder / "frame.png";
    ASSERT_EQ(norve_gpu::write_png(path, pixels, 3, 2), std::nullopt);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(decode(path, width, height), pixels);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
}

TEST(Png, ReportsFailures) {
    test_support::TempFolder folder;
    std::vector<uint8_t> one(4, 0);
    struct Case {
        const char* name;
        std::string path;
        uint32_t width, height;
    };
    // The buffer holds four bytes, exactly one pixel. The first case thus fails on its path alone,
    // while 2 x 1 would need eight bytes and 0 x 0 none.
    const Case cases[] = {
        {"missing folder", (folder / "absent" / "x.png").string(), 1, 1},
        {"pixels do not match the size", (folder / "y.png").string(), 2, 1},
        {"no pixels", (folder / "z.png").string(), 0, 0},
    };
    for (const Case& c : cases) EXPECT_NE(norve_gpu::write_png(c.path, one, c.width, c.height), std::nullopt) << c.name;
}

}  // namespace
