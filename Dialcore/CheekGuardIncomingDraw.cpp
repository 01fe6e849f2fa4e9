// The in-call window's incoming-call screen: its images, the caller's picture with its
// reflection, the layout, and the drawing of the status bar, picture, panels, texts, globe and
// the ANSWER and IGNORE keys.
#include "CheekGuardWnd.h"

#include <malloc.h>

#include "DialcoreScreen.h"
#include "FullScreenWindow.h"
#include "PoomContacts.h"
#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorSkinPainter.h"
#include "QorDraw.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
// A COLORREF has red in its lowest byte, so this is yellow and not cyan.
const COLORREF kMarkerFill = 0x00FFFF;
const COLORREF kPictureBackground = 0x323232;

const UINT kFormatCentred = DT_CENTER | DT_VCENTER;
// Caller texts come from the network: '&' is shown as it is.
const UINT kFormatCallerText = QOR_DT_SHORTEN | DT_CENTER | DT_VCENTER | DT_NOPREFIX;

}  // namespace

// Can be called again: the fonts, the reflection and the zone table are made only while they are
// absent.
HRESULT CCheekGuardWnd::LoadImages(HWND window, HINSTANCE module)
{
    if (!window || !module) return E_INVALIDARG;
    // Kept for LoadGlobe, which decodes the globe at its first drawing and does nothing while
    // either is null.
    m_imageWindow = window;
    m_imageModule = module;
    const int s = SmallIcon(), L = Icon();

    LoadFrame(&m_namePanel, window, module, IDG_NAME_PANEL, IDG_NAME_PANEL_HI);
    LoadFrame(&m_locationPanel, window, module, IDG_LOCATION_PANEL, IDG_LOCATION_PANEL_HI);
    LoadFrame(&m_keyFrame, window, module, IDG_KEY_FRAME, IDG_KEY_FRAME_HI);
    LoadFrame(&m_answerSelected, window, module, IDG_ANSWER_SELECTED, IDG_ANSWER_SELECTED_HI);
    LoadFrame(&m_ignoreSelected, window, module, IDG_IGNORE_SELECTED, IDG_IGNORE_SELECTED_HI);
    LoadStrip(&m_keyIcons, window, module, IDG_KEY_ICONS, IDG_KEY_ICONS_HI);
    LoadStrip(&m_knobIcons, window, module, IDG_KNOB_ICONS, IDG_KNOB_ICONS_HI);
    // Comes before the reflection, because a card without a picture gives itself the default one
    // here.
    m_card.LoadImages(window, module, 6 * s, 6 * s);
    if (m_reflection.IsEmpty() && !m_card.Picture().IsEmpty())
        QorBitmapCreateReflection(&m_reflection, const_cast<CQorBitmap*>(&m_card.Picture()));

    // Multiplied before dividing, as 5 / 9 alone would be 0 in whole numbers. An Icon() of 64
    // gives sizes 35, 26, 25 and 28.
    if (!m_stateFont) m_stateFont = MakeFont(L * 5 / 9);
    if (!m_nameFont) m_nameFont = MakeFont(L * 13 / 32);
    if (!m_smallFont) m_smallFont = MakeFont(L * 2 / 5);
    if (!m_keyFont) m_keyFont = MakeFont(L * 4 / 9);

    // The flag is set only after a successful load, so a failed one is tried again at the next
    // call.
    if (!m_zonesLoaded) {
        m_zones.SetModule(module);
        if (m_zones.Load()) {
            m_zonesLoaded = TRUE;
            WCHAR own[CALLER_NUMBER_CHARS] = {};
            if (m_screener.GetOwnNumber(own, CALLER_NUMBER_CHARS) && own[0]) m_zones.SetHomeNumber(own);
            m_zones.Select(-1, ZONE_KIND_COUNTRY);  // the home place is not a caller's place
        }
    }
    return S_OK;
}

// The card's picture from the call's (the default one when it has none), with its reflection.
void CCheekGuardWnd::BuildPicture()
{
    const CQorBitmap& source = m_call.Picture();
    const HRESULT hr = m_card.BuildPicture(source.IsEmpty() ? nullptr : &source);
    if (hr == S_FALSE && !m_reflection.IsEmpty()) return;  // the picture it was
    // Dropped before a new one is made, so that a failure leaves no reflection rather than that of
    // another picture.
    m_reflection.Destroy();
    if (SUCCEEDED(hr) && !m_card.Picture().IsEmpty())
        QorBitmapCreateReflection(&m_reflection, const_cast<CQorBitmap*>(&m_card.Picture()));
}

bool CCheekGuardWnd::LoadCallerPicture(BOOL readOid)
{
    // The contact id has to be up to date first, since ReadPicture finds the contact by it.
    if (readOid) ReadCallerOid();
    const int s = SmallIcon();
    CPoomContacts* store = CPoomContacts::Instance();
    // The picture may be up to 6 by 9 small icons, 192 by 288 with icons of 32. The card keeps the
    // size it gets, and DrawPicture centres it.
    const bool read = m_call.ReadPicture(store, 6 * s, 9 * s, kPictureBackground);
    if (store) BuildPicture();  // without the store the picture shown stays
    return read;
}

// ---- Layout and drawing ---------------------------------------------------------------------

LRESULT CCheekGuardWnd::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    // The layout is computed from the screen's size and not the client's, so it waits until the
    // window covers the screen.
    if (!ClientCoversScreen(hwnd)) return 0;
    Layout();
    return 1;
}

void CCheekGuardWnd::Layout()
{
    const int W = ScreenWidth(), H = ScreenHeight();
    ComputeInCallLayout(W, H, SmallIcon(), Icon(), IsHighRes() ? 26 : 13, H > W, &m_layout);
    m_namePanel.SetSize(RectWidth(m_layout.namePanel), RectHeight(m_layout.namePanel));
    m_locationPanel.SetSize(RectWidth(m_layout.locationPanel), RectHeight(m_layout.locationPanel));
    // This frame serves both keys at rest but takes the ANSWER key's size, so the drawing relies
    // on the two keys being equally large.
    m_keyFrame.SetSize(RectWidth(m_layout.answerKey), RectHeight(m_layout.answerKey));
    m_answerSelected.SetSize(RectWidth(m_layout.answerKey), RectHeight(m_layout.answerKey));
    m_ignoreSelected.SetSize(RectWidth(m_layout.ignoreKey), RectHeight(m_layout.ignoreKey));
    // Composed again for the new layout when next needed.
    m_skinCache.Destroy();
    // Cleared along with the bitmap: while it is TRUE, BuildSkinCache returns at once and would
    // never compose the new layout.
    m_skinCacheTried = FALSE;
    // A knob at 180 on a track that now allows 140 is moved back to 140.
    if (m_knobOffset > KnobMaxOffset(m_layout.track)) m_knobOffset = KnobMaxOffset(m_layout.track);
}

void CCheekGuardWnd::Repaint(const RECT& rect) { RepaintRect(m_hwnd, rect); }

void CCheekGuardWnd::DrawTitle(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawStatusBar(buffer, dirty);
}

void CCheekGuardWnd::DrawStatusBar(CQorBitmap* buffer, const RECT& dirty)
{
    m_card.DrawStatusBar(buffer, m_layout.statusBar, dirty, m_smallFont);
}

// Draws from back to front: the picture's reflection may reach below its box, the texts stand on
// the panels, and the keys or the engaged guard come last.
int CCheekGuardWnd::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawPicture(buffer, dirty);
    DrawPanels(buffer, dirty);
    DrawTexts(buffer, dirty);
    DrawGlobe(buffer, dirty);
    DrawSoftKeys(buffer, dirty);
    return 1;
}

void CCheekGuardWnd::DrawPicture(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& box = m_layout.picture;
    CQorBitmap* picture = const_cast<CQorBitmap*>(&m_card.Picture());
    if (picture->IsEmpty() || !QorRectsIntersect(dirty, box)) return;
    const int w = picture->Width(), h = picture->Height();
    // Centres the picture in its box: 160 wide in a box of 200 starts 20 from the left. One larger
    // than the box gets a negative offset and spills over on both sides.
    const int x = box.left + (RectWidth(box) - w) / 2;
    const int y = box.top + (RectHeight(box) - h) / 2;
    QorDrawImage(buffer, x, y, w, h, picture, 0, 0, 1, 255);
    // Hangs directly under the picture's lower edge and may leave the box, which PictureDrawRect
    // takes into account.
    if (!m_reflection.IsEmpty())
        QorDrawImage(buffer, x, y + h, m_reflection.Width(), m_reflection.Height(), &m_reflection, 0, 0, 1, 255);
}

void CCheekGuardWnd::DrawPanels(CQorBitmap* buffer, const RECT& dirty)
{
    // The status bar and the picture are painted before the panels. A panel that meets one of them
    // is drawn on top, because a plain copy from the cache would wipe out what lies beneath.
    const RECT* under[] = {&m_layout.statusBar, &m_layout.picture};
    if (QorRectsIntersect(dirty, m_layout.namePanel) && !CopyFromSkinCache(buffer, m_layout.namePanel, under, 2))
        m_namePanel.Draw(buffer, m_layout.namePanel.left, m_layout.namePanel.top, 1);
    if (QorRectsIntersect(dirty, m_layout.locationPanel) &&
        !CopyFromSkinCache(buffer, m_layout.locationPanel, under, 2))
        m_locationPanel.Draw(buffer, m_layout.locationPanel.left, m_layout.locationPanel.top, 1);
}

// The area DrawPicture really covers, joined with the box; the two must use the same arithmetic.
// In a box 200 high from 0, a picture of 180 with a reflection of 60 starts at 10 and ends at 250,
// which is 50 below the box.
RECT CCheekGuardWnd::PictureDrawRect() const
{
    const RECT& box = m_layout.picture;
    const CQorBitmap& picture = m_card.Picture();
    if (picture.IsEmpty()) return box;
    const int w = picture.Width(), h = picture.Height() + m_reflection.Height();
    const int x = box.left + (RectWidth(box) - w) / 2;
    const int y = box.top + (RectHeight(box) - picture.Height()) / 2;
    RECT drawn = {x, y, x + w, y + h};
    UnionRect(&drawn, &drawn, &box);
    return drawn;
}

// False means that nothing was copied and the caller has to draw the element itself. `under` lists
// what this paint may already have put beneath it.
bool CCheekGuardWnd::CopyFromSkinCache(CQorBitmap* buffer, const RECT& rect, const RECT* const* under, size_t count)
{
    // Exact only where nothing but the skin's background lies under the element in this paint.
    const RECT picture = PictureDrawRect();
    if (QorRectsIntersect(rect, picture)) return false;
    for (size_t i = 0; i < count; ++i)
        if (QorRectsIntersect(rect, *under[i])) return false;
    // The cache is composed without the skin's title line, so a copy over that line would erase
    // it.
    if (CQorSkinPainter* painter = Painter(); !painter || QorRectsIntersect(rect, painter->TitleLineRect()))
        return false;
    // Asked last, so the cache is composed only when the position allows a copy.
    if (!BuildSkinCache(buffer)) return false;
    // The cache is made in the buffer's size, so an element has the same coordinates in both.
    BitBlt(buffer->GetDC(), rect.left, rect.top, RectWidth(rect), RectHeight(rect), m_skinCache.GetDC(), rect.left,
           rect.top, SRCCOPY);
    return true;
}

bool CCheekGuardWnd::BuildSkinCache(CQorBitmap* buffer)
{
    // One attempt for each layout. A failure is remembered too, and the paints that follow draw
    // directly instead of trying the allocation again.
    if (m_skinCacheTried) return !m_skinCache.IsEmpty();
    m_skinCacheTried = TRUE;
    CQorSkinPainter* painter = Painter();
    const RECT all = {0, 0, buffer->Width(), buffer->Height()};
    if (!painter || FAILED(m_skinCache.CreateSized(buffer->GetDC(), all.right, all.bottom, FALSE, TRUE, FALSE, 0)))
        return false;
    // What every call's screen draws the same way, in the order a paint draws it.
    painter->DrawBackground(&m_skinCache, all, all, 0);
    // Drawn directly and not through DrawPanels, which would ask for this same cache.
    m_namePanel.Draw(&m_skinCache, m_layout.namePanel.left, m_layout.namePanel.top, 1);
    m_locationPanel.Draw(&m_skinCache, m_layout.locationPanel.left, m_layout.locationPanel.top, 1);
    // Both keys are stored at rest; a selected key is drawn afresh by DrawSoftKeys.
    DrawKey(&m_skinCache, m_layout.answerKey, u"ANSWER", FALSE, &m_answerSelected, 0);
    DrawKey(&m_skinCache, m_layout.ignoreKey, u"IGNORE", FALSE, &m_ignoreSelected, 2);
    return true;
}

void CCheekGuardWnd::DrawTexts(CQorBitmap* buffer, const RECT& dirty)
{
    HDC dc = buffer->GetDC();
    const CallRecord& call = m_call.Record();
    const CallState stateNow = m_call.State();
    RECT r;
    if (QorRectsIntersect(dirty, m_layout.stateLine)) {
        // CALL_ANSWERING gets an empty text, so the line stays blank between ANSWER and the
        // connection.
        const WCHAR* state = stateNow == CALL_RINGING   ? u"Incoming call..."
                             : stateNow == CALL_TALKING ? u"Connected"
                             : stateNow == CALL_IDLE    ? u"Disconnected"
                                                        : u"";
        // The text calls take a RECT they could change, so they get a copy and the layout stays as
        // computed.
        r = m_layout.stateLine;
        QorDrawShadowText(dc, state, &r, DT_VCENTER, m_stateFont, kWhite, kBlack, TRANSPARENT);
    }
    // Shown only while talking, when Seconds counts on from the connection; after the call ends
    // the line is left out.
    if (stateNow == CALL_TALKING && QorRectsIntersect(dirty, m_layout.durationLine)) {
        WCHAR duration[16];
        FormatDuration(m_call.Seconds(), duration, 16);
        r = m_layout.durationLine;
        QorDrawShadowText(dc, duration, &r, DT_VCENTER, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, m_layout.name)) {
        r = m_layout.name;
        QorDrawShadowText(dc, call.name, &r, kFormatCallerText, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    if (QorRectsIntersect(dirty, m_layout.number)) {
        r = m_layout.number;
        QorDrawShadowText(dc, call.shownNumber, &r, kFormatCallerText, m_nameFont, kWhite, kBlack, TRANSPARENT);
    }
    // Tested against the whole panel and not the two lines, because repainting the panel covers
    // both texts.
    if (QorRectsIntersect(dirty, m_layout.locationPanel)) {
        r = m_layout.place;
        QorDrawText(dc, call.location, &r, QOR_DT_SHORTEN | kFormatCentred, m_smallFont, kBlack, TRANSPARENT);
        r = m_layout.localTime;
        QorDrawText(dc, call.localTime, &r, QOR_DT_SHORTEN | DT_CENTER, m_smallFont, kBlack, TRANSPARENT);
    }
}

void CCheekGuardWnd::LoadGlobe()
{
    // Most of what a start would cost: decoded when a call first shows it, a band of the strip
    // at a time straight into its size on the screen.
    if (!m_globe.IsEmpty() || !m_imageWindow || !m_imageModule) return;
    const int L = Icon();
    // The strip holds 31 frames side by side, each a square of 3 * L: with L at 64 it is 5952 by
    // 192. If decoding leaves it empty, the next DrawGlobe tries again.
    QorBitmapLoadGifScaled(&m_globe, IDG_GLOBE, m_imageWindow, m_imageModule, 93 * L, 3 * L);
    // The bands are gone: what the allocator would keep of them for later goes back to the
    // system.
    malloc_trim(0);
}

void CCheekGuardWnd::DrawGlobe(CQorBitmap* buffer, const RECT& dirty)
{
    const RECT& g = m_layout.globe;
    if (!QorRectsIntersect(dirty, g)) return;
    LoadGlobe();
    if (m_globe.IsEmpty()) return;
    const int L = Icon(), side = 3 * L;
    const ZoneEntry* place = m_call.Record().place;
    int frame = m_globeFrame;
    // Frames run from 0 to 30; another value would read outside the strip.
    if (frame < 0 || frame > 30) frame = 0;
    QorDrawImage(buffer, g.left, g.top, side, side, &m_globe, frame * side, 0, 1, 255);
    // The marker belongs to the one view in which the place is visible, so the other frames go
    // without it. Coordinates of 0 or less mean no marker.
    if (place && frame == place->globeFrame && place->markerX > 0 && place->markerY > 0) {
        // Marker positions are percentages of the globe's side: markerX 50 on a side of 192 lies
        // 96 from the left. With L at 64 the mark reaches 8 to each side of that point.
        const int cx = g.left + place->markerX * side / 100, cy = g.top + place->markerY * side / 100;
        const int half = L / 8;
        RECT mark = {cx - half, cy - half, cx + half, cy + half};
        QorRoundRect(buffer->GetDC(), mark, kMarkerFill, kBlack, L / 4, L / 4);
    }
}

void CCheekGuardWnd::GlobeStep()
{
    const ZoneEntry* place = m_call.Record().place;
    // Turns one frame on, from 30 back to 0. Starting at 28 with the place on frame 5, the globe
    // takes 8 steps to get there.
    m_globeFrame = m_globeFrame >= 30 ? 0 : m_globeFrame + 1;
    // The timer ends at the place's frame, which therefore has to lie between 0 and 30. Without a
    // place it ends after a single step.
    if (!place || m_globeFrame == place->globeFrame) KillTimer(m_hwnd, IDT_GLOBE);
    // Also runs on the last step, so the frame with the marker is the one that remains on the
    // screen.
    RepaintRectNow(m_hwnd, m_layout.globe);
}

void CCheekGuardWnd::DrawSoftKeys(CQorBitmap* buffer, const RECT& dirty)
{
    // The engaged guard takes the place of both keys.
    if (m_guardEngaged) {
        DrawCheekGuard(buffer, dirty);
        return;
    }
    // A key at rest comes from the skin cache where nothing drawn before it lies under it.
    const RECT* under[] = {&m_layout.statusBar, &m_layout.stateLine, &m_layout.durationLine, &m_layout.name,
                           &m_layout.number,    &m_layout.globe,     &m_layout.place,        &m_layout.localTime};
    // m_selectedKey is 0 for ANSWER and 1 for IGNORE. A selected key skips the cache, which has
    // only the resting look, and the area copied includes an icon that stands out from its key.
    if (QorRectsIntersect(dirty, m_layout.answerKey) &&
        (m_selectedKey == 0 || !CopyFromSkinCache(buffer, KeyDrawRect(m_layout.answerKey), under, 8)))
        DrawKey(buffer, m_layout.answerKey, u"ANSWER", m_selectedKey == 0, &m_answerSelected, 0);
    if (QorRectsIntersect(dirty, m_layout.ignoreKey) &&
        (m_selectedKey == 1 || !CopyFromSkinCache(buffer, KeyDrawRect(m_layout.ignoreKey), under, 8)))
        DrawKey(buffer, m_layout.ignoreKey, u"IGNORE", m_selectedKey == 1, &m_ignoreSelected, 2);
}

// The key joined with its icon, placed by the same arithmetic as in DrawKey; if they differed, a
// copy from the cache could cut the icon off. With a small icon of 32 and a strip 80 high, the
// icon starts 8 above the key.
RECT CCheekGuardWnd::KeyDrawRect(const RECT& key) const
{
    RECT drawn = key;
    if (!m_keyIcons.IsEmpty()) {
        const int a = m_keyIcons.Height(), keyHeight = RectHeight(key);
        const RECT icon = {key.right - keyHeight, key.top + (2 * SmallIcon() - a) / 2, key.right - keyHeight + a,
                           key.top + (2 * SmallIcon() - a) / 2 + a};
        UnionRect(&drawn, &drawn, &icon);
    }
    return drawn;
}

void CCheekGuardWnd::DrawKey(CQorBitmap* buffer, const RECT& key, const WCHAR* label, BOOL selected,
                             CQorFrameImage* selectedFrame, int icon)
{
    const int s = SmallIcon(), keyHeight = RectHeight(key);
    CQorFrameImage* frame = selected ? selectedFrame : &m_keyFrame;
    frame->Draw(buffer, key.left, key.top, 1);
    // The label is centred in what remains beside a square of the key's height, which is kept for
    // the icon at the right.
    RECT text = {key.left + s / 4, key.top, key.right - keyHeight, key.bottom};
    QorDrawText(buffer->GetDC(), label, &text, kFormatCentred, m_keyFont, kWhite, TRANSPARENT);
    if (!m_keyIcons.IsEmpty()) {
        const int a = m_keyIcons.Height();
        // The strip holds a resting and a selected cell for each key: 0 and 1 for ANSWER, 2 and 3
        // for IGNORE. A selected IGNORE with cells 40 wide is read from x 120.
        const int cell = icon + (selected ? 1 : 0);
        QorDrawImage(buffer, key.right - keyHeight, key.top + (2 * s - a) / 2, a, a, &m_keyIcons, cell * a, 0, 1, 255);
    }
}
