// The History tab: the calls of the call log and the text messages of the SMS store in one list,
// newest first, trimmed by the history options, kept up to date by the state messages, with the
// commands to call back, answer, compose, add to the contacts, mark read and delete.
#pragma once

#include "CallLog.h"
#include "CallerIndex.h"
#include "HistoryEntry.h"
#include "QorScrollList.h"
#include "TabView.h"

class CDlgContactDetails;
class CHistoryView;

// The pages the history opens over itself (the SMS Message, Call Details and Conversation
// History pages): each runs its page modally on its own copy of what it shows. Installed by the
// pages' code; without them a row chosen opens nothing.
struct HistoryPages {
    void (*openSms)(CHistoryView* view, const SmsRecord* record);
    void (*openCall)(CHistoryView* view, const CCallEntry* entry);
    void (*openConversation)(CHistoryView* view, const CHistoryEntry* entry);
};
void SetHistoryPages(const HistoryPages* pages);

class CHistoryView : public CTabView {
public:
    CHistoryView();
    ~CHistoryView() override;
    // The one history view, null without one.
    static CHistoryView* Instance();

    int Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
               CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details = nullptr);
    // The list's colours and pictures in the current scheme (again after a scheme change); the
    // view's own window and module when none are given.
    void ApplySkin(HWND window = nullptr, HINSTANCE module = nullptr);
    // Everything read again (after a change of the history options).
    void ReloadAll();
    // The full load of the kinds chosen: calls alone, one message direction alone, or everything.
    void Reload(int calls, int received, int outgoing);
    // What is newer than the remembered times, added to the list.
    void LoadNewer(int calls, int received, int outgoing);

    // ---- the view's operations ----
    int SetRect(int left, int top, int right, int bottom) override;
    int OnDraw(HDC dc, const RECT& view, const RECT& clip) override;
    LRESULT OnLButtonDown(int x, int y) override;
    LRESULT OnLButtonUp(int x, int y) override;
    LRESULT OnMouseMove(int x, int y) override;
    LRESULT OnTimer(UINT_PTR id, LPARAM lParam) override;
    LRESULT OnChar(WPARAM wParam, LPARAM lParam) override;
    // The list takes the keys while the tab bar does not hold the focus. The contact list view
    // answers keys the same way.
    LRESULT OnKeyDown(HWND window, UINT key, LPARAM lParam) override;
    // The state messages reach the view whichever view is current.
    LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(UINT id, LPARAM lParam) override;
    int BuildMenu() override;
    // Showing the history clears the missed-call count (unless calls are not shown).
    void OnShow() override;
    // Not shown, the list is left at rest and runs no timer.
    void OnHide() override;
    // A contact added, changed or deleted: every call shows its caller's name as the store
    // has it now.
    LRESULT OnPoomNotify(UINT message, WPARAM wParam, LPARAM lParam) override;
    // 1 when the tab bar does not hold the focus.
    int HasFocus() override;

    // ---- entries ----
    // The row of a call follows the contacts: it shows the current name of the contact its
    // number belongs to, else the name the call log gave, or "Unknown" (and the number is offered
    // for the contacts) when the log gave none. The contacts are those the contact list holds.
    // True when the row changed.
    bool FollowContact(QorListItem* item);
    // 1 when the list already holds that call or message (a null entry counts as one).
    int IsDuplicate(const CHistoryEntry* entry);
    // Moves the last item to its place, newest first.
    void SortInLast();
    void RemoveCalls();
    void RemoveSms(int received, int outgoing);
    void LoadSms(int received, int outgoing);
    void LoadNewSms(int received);
    FILETIME GetNewestReceivedSmsTime();
    FILETIME GetNewestOutgoingSmsTime();
    void RefreshReadFlags();
    HRESULT LoadCalls();
    HRESULT LoadNewCalls();
    int PassesCallFilter(const CALLLOGENTRY& record);
    int PassesRangeFilter(const CALLLOGENTRY& record);
    int IsBelowSizeLimit(int n);
    // 100, 200 or 500 by the history range.
    int SizeLimit() const;

    // Whether the calls, or the messages of either direction, could not be read at their last
    // reading: the list lacks them and says so, and they are read whole once they read again.
    bool CallsUnreadable() const { return m_callsUnreadable; }
    bool MessagesUnreadable() const { return m_receivedUnreadable || m_outgoingUnreadable; }
    // What the view says of the parts it could not read; null when every part read.
    const WCHAR* UnreadableNotice() const;
    // The parts that could not be read, read whole when they read now.
    void RecoverUnreadable();

    // ---- commands ----
    void OpenSms();
    void OpenCall();
    void OpenConversation();
    void MarkAllAsRead();
    void ShowDeleteMenu();
    void DeleteEntry();
    void DeleteAllSms(int confirm);
    void DeleteAllCalls(int confirm);
    void DeleteAll();
    // The selected entry, null without one; its number.
    CHistoryEntry* SelectedEntry();
    const WCHAR* GetSelectedNumber();

    // ---- drawing ----
    static void DrawItem(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* view);
    void DrawSelection(CQorScrollList* list, CQorBitmap* buffer, const RECT& rect);

    CQorScrollList& List() { return m_list; }
    HWND Parent() const { return m_parent; }
    HINSTANCE Module() const { return m_module; }
    CQorBitmap* BackBuffer() const { return m_backBuffer; }
    CQorSkinPainter* Painter() const { return m_painter; }
    ContactOptions* Options() const { return m_options; }
    CDlgContactDetails* DetailsScreen() const { return m_details; }
    const FILETIME& NewestCallTime() const { return m_newestCall; }
    const FILETIME& NewestReceivedTime() const { return m_newestReceived; }
    const FILETIME& NewestOutgoingTime() const { return m_newestOutgoing; }

private:
    // The list, with the history's own selection bar.
    class CHistoryList : public CQorScrollList {
    public:
        explicit CHistoryList(CHistoryView* view) : m_view(view) {}
        void DrawSelection(CQorBitmap* buffer, const RECT& rect) override;

    private:
        CHistoryView* m_view;
    };

    // Adds the entry (taking it) newest first; deletes it when it cannot be added.
    void Insert(CHistoryEntry* entry);
    // Heights, trim and the list set up again with the selection on the first row.
    void Finish();
    // The first item whose entry is that call or message; -1 when none.
    int FindSame(const CHistoryEntry& entry);
    // A modal question with Yes and No: true for Yes.
    bool Confirm(const WCHAR* text, const WCHAR* title);
    void Invalidate();
    // The list's place in the view: below the notice of unreadable parts while there is one.
    // Laid out again only when the notice came or went since the last layout, or `always`.
    void LayoutList(bool always = false);
    // The notice's strip at the top of the view.
    RECT NoticeRect() const;

    CHistoryList m_list;
    CDlgContactDetails* m_details;
    POINT m_penDown;
    int m_rowUnit;
    UINT m_callCount;
    UINT m_outgoingCount;
    UINT m_receivedCount;
    FILETIME m_newestCall;
    FILETIME m_newestReceived;
    FILETIME m_newestOutgoing;
    // The "Last month" limit (UTC) of the load under way.
    FILETIME m_rangeLimit;
    bool m_callsUnreadable = false;
    bool m_receivedUnreadable = false;
    bool m_outgoingUnreadable = false;
    // Whether the list is laid out below the notice.
    bool m_noticeShown = false;
    // The contacts by their numbers, made again after a store change or full load.
    CCallerIndex m_callers;
};

// The one history view's list, null without a view.
CQorScrollList* GetHistoryList();
// The numbers of received and of outgoing and sent messages; 0 when there is no store object or
// the store cannot be read, in which case *ok (when given) is FALSE.
UINT GetReceivedSmsCount(BOOL* ok = nullptr);
UINT GetOutgoingSmsCount(BOOL* ok = nullptr);
// The list's delete callback: deletes the entry.
void DeleteHistoryItemData(void* entry);
// The "Last month" limit: now (UTC) one calendar month back, the day clamped to that month's
// length, as a UTC FILETIME.
FILETIME HistoryMonthLimit();
