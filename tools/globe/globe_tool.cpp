// dorvane-globe: renders the turning globe's frames from an equirectangular Earth map.
//
//   dorvane-globe --map earth.jpg --size 100 --out globe.png            strip of all frames
//   dorvane-globe --map earth.jpg --size 100 --frame 26 --out f26.png   one frame
#include <cstdio>
#include <cstdlib>
#include <string>

#include "globe_render.h"
#include "globe_rule.h"
#include "tool_files.h"

namespace {

// Returns the exit status instead of exiting, so main can return the call directly. Status 2 marks
// a bad command line, while 1 is kept for a map that cannot be read or an image that cannot be
// written.
int Usage(const char* why)
{
    std::fprintf(stderr,
                 "dorvane-globe: %s\n"
                 "usage: dorvane-globe --map EARTH.jpg --size PIXELS [--frame N] --out FILE.png\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string map_path, out_path;
    // Both start values lie outside what the options accept (8 to 1024 and 0 to 30), so they still
    // mean "not given" after the loop.
    int side = 0, frame = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(
                "usage: dorvane-globe --map EARTH.jpg --size PIXELS [--frame N] --out FILE.png\n"
                "Renders the %d frames of the turning globe side by side, or one frame.\n",
                globe::kFrames);
            return 0;
        }
        // Help is handled above because it takes no value. Anything else consumes the next
        // argument whatever it looks like: "--map --out" makes "--out" the map path.
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        std::string value = argv[++i];
        if (arg == "--map") {
            map_path = value;
        } else if (arg == "--out") {
            out_path = value;
        } else if (arg == "--size") {
            if (!tools::ParseInt(value, 8, 1024, &side)) return Usage("--size must be 8 to 1024");
        } else if (arg == "--frame") {
            if (!tools::ParseInt(value, 0, globe::kFrames - 1, &frame)) return Usage("--frame must be 0 to 30");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (map_path.empty() || out_path.empty() || side == 0) return Usage("--map, --size and --out are needed");

    std::string error;
    globe::Image map;
    if (!globe::ReadJpeg(map_path, &map, &error)) {
        std::fprintf(stderr, "dorvane-globe: %s\n", error.c_str());
        return 1;
    }
    // The -1 left by an absent --frame selects the strip, which at side 100 is 3100 x 100 pixels.
    globe::Image image = frame >= 0 ? globe::RenderFrame(map, frame, side) : globe::RenderStrip(map, side);
    if (!globe::WritePng(out_path, image, &error)) {
        std::fprintf(stderr, "dorvane-globe: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
