// dorvane-imagefont: renders the glyph strip of an image font from a TrueType face.
//
//   dorvane-imagefont --font tahomabd.ttf --height 36 --outline 1 --out letters.png
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagefont_render.h"
#include "tool_files.h"

namespace {

// Shared by the error path, which sends it to stderr, and --help, which sends it to stdout.
const char kUsage[] = "usage: dorvane-imagefont --font FACE.ttf --height PIXELS [--outline PIXELS] --out FILE.png\n";

// The returned 2 becomes main's exit status and sets a bad command line apart from a failed render
// or write, which gives 1.
int Usage(const char* why)
{
    std::fprintf(stderr, "dorvane-imagefont: %s\n%s", why, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string font, out;
    // Options that are left out keep Style's defaults. No option changes first and last, so the
    // range stays 32 to 126.
    imagefont::Style style;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%sRenders the characters from the space to '~' side by side under a marker row.\n", kUsage);
            return 0;
        }
        // Must follow the help test, as help is the only option without a value.
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        std::string value = argv[++i];
        if (arg == "--font") {
            font = value;
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--height") {
            if (!tools::ParseInt(value, 4, 512, &style.glyphHeight)) return Usage("--height must be 4 to 512");
        } else if (arg == "--outline") {
            if (!tools::ParseInt(value, 0, 16, &style.outline)) return Usage("--outline must be 0 to 16");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (font.empty() || out.empty()) return Usage("--font and --out are needed");
    imagefont::Strip strip;
    std::string error;
    // The write is attempted only after a successful render, so error holds the message of the
    // step that failed.
    if (!imagefont::Render(font, style, &strip, &error) || !imagefont::WritePng(strip, out, &error)) {
        std::fprintf(stderr, "dorvane-imagefont: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
