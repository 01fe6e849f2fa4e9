// Rectangle lists as regions: the visible regions of the server and the update regions of
// the windows. Rectangles are half-open (right and bottom excluded).
#pragma once

#include <algorithm>
#include <vector>

#include "protocol.h"

namespace plat::wire {

// Zero or negative width or height counts as empty, so {5, 0, 5, 10} covers nothing.
inline bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that only touch share nothing: spans 0 to 10 and 10 to 20 give left 10 and right 10.
// Such a result is replaced by a default Rect, so callers need only test Empty.
inline Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (Empty(r)) return Rect{};
    return r;
}

inline bool Contains(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// a minus b, as up to four disjoint rectangles.
inline void Subtract(const Rect& a, const Rect& b, std::vector<Rect>* out)
{
    Rect i = Intersect(a, b);
    if (Empty(i)) {
        if (!Empty(a)) out->push_back(a);
        return;
    }
    // Full-width bands above and below the overlap come first, then the sides within its rows, so
    // no two pieces overlap. Taking {3, 3, 6, 6} from {0, 0, 10, 10} leaves {0, 0, 10, 3}, {0, 6,
    // 10, 10}, {0, 3, 3, 6} and {6, 3, 10, 6}.
    if (a.top < i.top) out->push_back({a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out->push_back({a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out->push_back({a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out->push_back({i.right, i.top, a.right, i.bottom});
}

inline std::vector<Rect> Subtract(const std::vector<Rect>& region, const Rect& b)
{
    std::vector<Rect> out;
    for (const Rect& r : region) Subtract(r, b, &out);
    return out;
}

inline std::vector<Rect> Subtract(const std::vector<Rect>& a, const std::vector<Rect>& b)
{
    // Each rectangle of b cuts what the earlier ones left, so b may overlap itself.
    std::vector<Rect> out = a;
    for (const Rect& r : b) out = Subtract(out, r);
    return out;
}

inline std::vector<Rect> Intersect(const std::vector<Rect>& region, const Rect& b)
{
    std::vector<Rect> out;
    for (const Rect& r : region) {
        Rect i = Intersect(r, b);
        if (!Empty(i)) out.push_back(i);
    }
    return out;
}

// The result is free of overlaps only if both regions are: an area that two rectangles of b share
// comes out twice.
inline std::vector<Rect> Intersect(const std::vector<Rect>& a, const std::vector<Rect>& b)
{
    std::vector<Rect> out;
    for (const Rect& r : b) {
        std::vector<Rect> part = Intersect(a, r);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Rect Bounds(const std::vector<Rect>& region)
{
    Rect b{};
    bool first = true;
    for (const Rect& r : region) {
        if (Empty(r)) continue;
        // The first non-empty rectangle seeds the box, so the default value of b never stretches
        // it.
        if (first) {
            b = r;
            first = false;
            continue;
        }
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// Adds r to a region without overlaps.
inline void Add(std::vector<Rect>* region, const Rect& r)
{
    if (Empty(r)) return;
    std::vector<Rect> pieces{r};
    // Only the parts of r not yet covered are appended. The later collapse to a bounding box can
    // cover area that was never added.
    for (const Rect& e : *region) pieces = Subtract(pieces, e);
    region->insert(region->end(), pieces.begin(), pieces.end());
    // Keep regions small: a fragmented update region becomes its bounding box.
    if (region->size() > 32) *region = {Bounds(*region)};
}

inline void Offset(std::vector<Rect>* region, int dx, int dy)
{
    for (Rect& r : *region) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

}  // namespace plat::wire
