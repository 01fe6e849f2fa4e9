// Writes the device's built-in ring tones as WAV files into a directory.
#include <cstdio>
#include <fstream>
#include <string>

#include "plat/sound.h"

// Stops at the first tone that fails, leaving earlier files in place. The directory must exist, as
// opening a file does not create it.
int main(int argc, char** argv)
{
    // With --help the text goes to stdout and the exit code is 0; a wrong number of arguments
    // gives stderr and 2.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: dorvane-tonegen DIRECTORY\n"
                     "Writes the built-in ring tones as WAV files into DIRECTORY.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string dir = argv[1];
    for (const auto& tone : plat::BuiltinTones()) {
        const auto bytes = plat::SynthesizeTone(tone.file);
        const std::string path = dir + "/" + tone.file;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Empty bytes mean a listed name has no synthesiser.
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "dorvane-tonegen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
