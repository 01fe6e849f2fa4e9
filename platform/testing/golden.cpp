/*
 * Compares a test's pixels with a stored PNG. The DC overload finds the surface and cuts out the
 * area, the surface overload converts it to RGB bytes, and MatchesGoldenRgb does the comparison or
 * rewrites the golden. Environment variables choose the source tree, the build tree and update
 * mode. TestDib supplies a bitmap to draw into and owns its DC and bitmap.
 */
#include "golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat::testing {

// DIB rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, a stride of 16 bytes.
TestDib::TestDib(int w, int h, int depth, bool topDown)
    : width(w), height(h), bpp(depth), stride(((w * depth + 31) / 32) * 4), top_down(topDown)
{
    // BITMAPINFO has room for one colour entry only; BI_BITFIELDS needs three masks directly after
    // the header.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = w;
    // A negative height asks GDI for top-down rows; row() relies on top_down agreeing with it.
    info.h.biHeight = topDown ? -h : h;
    info.h.biPlanes = 1;
    info.h.biBitCount = (WORD)depth;
    info.h.biCompression = depth == 16 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    // When no bitmap was made, old stays null and the destructor skips restoring it.
    if (bmp) old = SelectObject(dc, bmp);
}

TestDib::~TestDib()
{
    // The first bitmap goes back before the deletions, because GDI doesn't delete a bitmap that is
    // still selected into a DC.
    if (dc && old) SelectObject(dc, old);
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
}

uint16_t TestDib::word(int x, int y) const
{
    uint16_t w;
    // Copying avoids reading the bytes through a uint16_t pointer. The offset x * 2 fits 16-bit
    // bitmaps only, and x and y aren't checked.
    memcpy(&w, row(y) + x * 2, 2);
    return w;
}

void TestDib::Fill(COLORREF c) { Fill(c, RECT{0, 0, width, height}); }

void TestDib::Fill(COLORREF c, RECT r)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

namespace {

namespace fs = std::filesystem;

// The source tree: $DORVANE_SOURCE_DIR, else the tree this file was compiled from.
fs::path SourceDir()
{
    if (const char* v = std::getenv("DORVANE_SOURCE_DIR"); v && *v) return v;
    fs::path here(__FILE__);
    // Three steps up: from the file to its folder, to platform, to the root of the tree.
    if (here.is_absolute()) return here.parent_path().parent_path().parent_path();
    return fs::current_path();
}

// The build tree: $DORVANE_BUILD_DIR, else the nearest folder above the test program that holds a
// CMakeCache.txt, else the temporary folder.
fs::path BuildDir()
{
    if (const char* v = std::getenv("DORVANE_BUILD_DIR"); v && *v) return v;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link or a failed lookup sets ec, which ends the walk and leaves the temporary
    // folder as the answer.
    for (fs::path p = exe.parent_path(); !ec && !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "CMakeCache.txt", ec)) return p;
    return fs::temp_directory_path();
}

bool UpdateRequested()
{
    const char* v = std::getenv("DORVANE_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

}  // namespace

::testing::AssertionResult MatchesGoldenRgb(int width, int height, const std::vector<uint8_t>& rgb,
                                            const std::string& golden)
{
    // Widening to size_t before multiplying keeps the product out of int range limits.
    if (width <= 0 || height <= 0 || rgb.size() != (size_t)width * height * 3)
        return ::testing::AssertionFailure() << "no pixels to compare with " << golden;
    fs::path golden_path = SourceDir() / golden;
    std::string error;
    // Handled before any reading, so a golden that doesn't exist yet can be created, along with
    // its folders.
    if (UpdateRequested()) {
        std::error_code ec;
        fs::create_directories(golden_path.parent_path(), ec);
        if (!plat::WriteRgbPng(golden_path.string(), width, height, rgb, &error))
            return ::testing::AssertionFailure() << "cannot update golden: " << error;
        return ::testing::AssertionSuccess() << "golden " << golden << " updated";
    }
    int gw = 0, gh = 0;
    std::vector<uint8_t> expected;
    std::string why;
    if (!plat::ReadPngRgb(golden_path.string(), &gw, &gh, &expected, &error)) {
        why = "golden image missing or unreadable (" + error + ")";
    } else if (gw != width || gh != height) {
        why = "size " + std::to_string(width) + "x" + std::to_string(height) + " differs from the golden's " +
              std::to_string(gw) + "x" + std::to_string(gh);
    }
    size_t differing = 0;
    int first_x = -1, first_y = -1;
    std::vector<uint8_t> diff;
    // Pixels are compared only when the golden was read and the sizes match, since both buffers
    // are indexed by the same i.
    if (why.empty()) {
        diff.resize(rgb.size());
        for (size_t i = 0; i < (size_t)width * height; ++i) {
            const uint8_t* a = &rgb[i * 3];
            const uint8_t* e = &expected[i * 3];
            bool same = a[0] == e[0] && a[1] == e[1] && a[2] == e[2];
            // The count rises for each differing pixel, but the old value is 0 only at the first.
            // With width 240, i = 500 gives the position (20, 2).
            if (!same && differing++ == 0) {
                first_x = (int)(i % width);
                first_y = (int)(i / width);
            }
            // Equal pixels keep a quarter of the golden's brightness (200 becomes 50), so the pure
            // red of changed ones stands out.
            diff[i * 3 + 0] = same ? e[0] / 4 : 255;
            diff[i * 3 + 1] = same ? e[1] / 4 : 0;
            diff[i * 3 + 2] = same ? e[2] / 4 : 0;
        }
        if (differing == 0) return ::testing::AssertionSuccess();
        why = std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first_x) + ", " +
              std::to_string(first_y) + ")";
    }
    // relative_path drops a leading slash; joining an absolute path would replace the build folder
    // altogether.
    fs::path out = BuildDir() / "golden-out" / fs::path(golden).relative_path();
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    std::string stem = (out.parent_path() / out.stem()).string();
    std::string actual_path = stem + ".actual.png";
    plat::WriteRgbPng(actual_path, width, height, rgb, nullptr);
    auto result = ::testing::AssertionFailure() << golden << ": " << why << "; actual image: " << actual_path;
    // Empty when the golden was unreadable or of another size; then only the actual image is
    // written.
    if (!diff.empty()) {
        std::string diff_path = stem + ".diff.png";
        plat::WriteRgbPng(diff_path, width, height, diff, nullptr);
        result << ", difference: " << diff_path;
    }
    result << " (DORVANE_UPDATE_GOLDEN=1 rewrites the golden on purpose)";
    return result;
}

::testing::AssertionResult MatchesGolden(const Surface& pixels, const std::string& golden)
{
    return MatchesGoldenRgb(pixels.width, pixels.height, SurfaceToRgb(pixels), golden);
}

::testing::AssertionResult MatchesGolden(HDC dc, const std::string& golden, const RECT* area)
{
    DCPixels px;
    if (!LockDCPixels(dc, &px)) return ::testing::AssertionFailure() << "the DC has no pixels to compare";
    Surface s = px.surface;
    UnlockDCPixels(dc);
    if (area) {
        // Moves the area from DC coordinates to surface pixels: with origin (0, 26), {10, 5, 50,
        // 25} becomes {10, 31, 50, 51}.
        RECT r{area->left + px.origin.x, area->top + px.origin.y, area->right + px.origin.x,
               area->bottom + px.origin.y};
        if (r.left < 0 || r.top < 0 || r.right > s.width || r.bottom > s.height || r.right <= r.left ||
            r.bottom <= r.top)
            return ::testing::AssertionFailure() << "area outside the DC's pixels";
        Surface part = s;
        // The part shares the surface's pixels and keeps its stride, so only the start moves: at
        // top 31, left 10, 16 bits and stride 480 that is 31 * 480 + 10 * 2 = 14900 bytes.
        part.bits = s.bits + (ptrdiff_t)r.top * s.stride + (ptrdiff_t)r.left * (s.bpp / 8);
        part.width = r.right - r.left;
        part.height = r.bottom - r.top;
        return MatchesGolden(part, golden);
    }
    return MatchesGolden(s, golden);
}

}  // namespace plat::testing
