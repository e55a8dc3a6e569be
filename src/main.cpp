// Entry point of the standalone program: a tool command, or the standalone host.
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "deliverable.hpp"
#include "metronome.hpp"

int main(int argc, char** argv) {
    deliverable::set_current(deliverable::Format::standalone);
    std::vector<std::string> args(argv + 1, argv + argc);
    return commands::run(args, std::cout, std::cerr, [] {
        metronome::STANDALONE.store(true);
        std::cerr << "The standalone host is not part of this build; run one of the tool commands.\n";
        return 1;
    });
}
