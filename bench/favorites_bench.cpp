// The Favorites tab of Contacts (the main window in this process): one frame of a tile drag, from
// the pen move to the repainted window, and reading both favourite sets with 81 tiles each.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "ContactsWnd.h"
#include "FavoriteRecord.h"
#include "FavoritesView.h"
#include "contacts_window.h"
#include "reference.h"
#include "test_contacts.h"

namespace {

// The main window on the Favorites tab, with `tiles` favourites in each set (made as contacts
// and stored before the window starts).
struct Favorites {
    bool Start(int64_t vga, int tiles, std::string* error)
    {
        if (!w.StartServer(vga, error)) return false;
        {
            plat::testing::ContactMaker maker;
            std::vector<FavoriteRecord> records;
            for (int i = 0; i < tiles; ++i) {
                std::u16string first = u"Fav";
                first += char16_t(u'A' + i / 26);
                first += char16_t(u'a' + i % 26);
                const LONG oid = maker.Add(first, u"Person", u"");
                if (oid <= 0) {
                    *error = "a contact could not be made";
                    return false;
                }
                records.push_back(FavoriteRecord{DWORD(oid), i % 9, i / 9});
            }
            for (int set : {FAVSET_PERSONAL, FAVSET_BUSINESS})
                if (WriteFavoriteSet(FavoriteSetKey(set), records.data(), int(records.size())) != ERROR_SUCCESS) {
                    *error = "the sets could not be stored";
                    return false;
                }
        }
        return w.Open(VIEW_FAVORITES, error);
    }
    CFavoritesView& View() { return *static_cast<CFavoritesView*>(w.window->CurrentView()); }

    bench::ContactsWindow w;
};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// One pen move of a tile being dragged: the area it leaves and enters is invalidated and
// repainted at once (the move handler paints synchronously). Target: under 4 ms at VGA in the
// release build.
void BM_TileDragFrame(benchmark::State& state)
{
    Favorites f;
    std::string error;
    if (!f.Start(state.range(0), 12, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CFavoritesView& view = f.View();
    const POINT from = Centre(view.CellRect(0, 0));
    const POINT a = Centre(view.CellRect(1, 1)), b = Centre(view.CellRect(2, 2));
    f.w.Pen(WM_LBUTTONDOWN, from);
    f.w.Pen(WM_MOUSEMOVE, a);
    if (view.PenState() != FAVPEN_DRAGGING) {
        state.SkipWithError("the tile was not picked up");
        return;
    }
    int step = 0;
    bench::TimedFrames(state, [&] {
        // Between two cells, a few pixels further each time, so that every frame moves the tile.
        const int t = step++ % 32;
        const POINT p{a.x + (b.x - a.x) * t / 31, a.y + (b.y - a.y) * t / 31};
        f.w.Pen(WM_MOUSEMOVE, p);
    });
    if (view.PenState() != FAVPEN_DRAGGING) state.SkipWithError("the drag ended");
    f.w.Pen(WM_LBUTTONUP, from);
}
BENCHMARK(BM_TileDragFrame)->Arg(0)->Arg(1)->ArgName("vga")->Unit(benchmark::kMicrosecond);

// Both sets read from the registry with 81 tiles each, every tile's contact summary read from
// the store (what every layout with a new size does before the pictures).
void BM_LoadBothSets81(benchmark::State& state)
{
    Favorites f;
    std::string error;
    if (!f.Start(0, 81, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CFavoritesView& view = f.View();
    const double ns = bench::TimedLoop(state, [&] { view.LoadFavorites(); });
    if (view.Tiles(FAVSET_PERSONAL).GetCount() != 81 || view.Tiles(FAVSET_BUSINESS).GetCount() != 81)
        state.SkipWithError("not every tile was read");
    bench::VsFrame(state, ns);
}
BENCHMARK(BM_LoadBothSets81)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
