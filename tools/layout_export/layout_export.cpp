// The layout export: measures the four product views and writes each manifest, indented,
// as FOLDER/<view>.json. Usage: quorva_layout_export FOLDER
//
// The build bakes the artwork from the committed copies of these files (assets/layout/),
// and a test runs this tool and compares, so a view change that moves what the artwork
// paints is caught and its manifests are committed with it. Linked without an artwork
// package: the package is made from what this writes, never the other way round.
#include "layout/manifest.hpp"
#include "ui/measure_layout.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quorva_layout_export FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const ui::ProductView& view : ui::PRODUCT_VIEWS) {
        std::string text;
        layout::write_manifest_pretty(text, ui::measure_product_view(view));
        const std::filesystem::path path = folder / (std::string(view.key) + ".json");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
