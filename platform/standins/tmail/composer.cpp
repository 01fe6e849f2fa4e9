/*
 * Reads the composer's command line, checks the recipients, shows the message for editing and
 * hands it to MAPI for sending. The parsed Request fills the fields of ComposerScreen; the Send
 * key goes through TrySend, which runs ParseRecipients first and calls Send only with a checked
 * list and a text that is not empty. The constructor asks HasService once whether the account
 * exists, and that answer decides from then on whether the screen takes input. Both HasService and
 * Send open their own MAPI session through Opened, whose destructor closes it again.
 */
#include "composer.h"

#include <mapitags.h>
#include <mapiutil.h>

#include "mapi_internal.h"

#include <algorithm>

namespace tmail {

namespace {

using namespace plat::screens;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Whether the text at pos is the end of the line or, after blanks, an option ("-" and letters).
bool AtOptionOrEnd(const std::u16string& line, size_t pos)
{
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    // The end of the line counts as an option, so a quote with only blanks after it closes the
    // last value.
    if (pos == line.size()) return true;
    if (line[pos] != u'-') return false;
    size_t end = pos + 1;
    while (end < line.size() && ((line[end] >= u'a' && line[end] <= u'z') || (line[end] >= u'A' && line[end] <= u'Z')))
        ++end;
    // The dash needs at least one letter, and the letters must run up to a blank or the end. So "
    // -body" is an option, while "-5" or "- x" is ordinary text.
    return end > pos + 1 && (end == line.size() || IsSpace(line[end]));
}

std::u16string Trim(const std::u16string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Accepts digits with the usual separators, * and #, up to 40 characters in all. A plus may stand
// only in first place: "+1 (617)" passes, "61+7" does not. At least one digit is required, which
// also refuses the empty string.
bool IsDialable(const std::u16string& n)
{
    bool digit = false;
    for (size_t i = 0; i < n.size(); ++i) {
        char16_t c = n[i];
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'+' ? i != 0 : std::u16string(u" -.()*#").find(c) == std::u16string::npos)
            return false;
    }
    return digit && n.size() <= 40;
}

// A check of form only: one @ with text on both sides, a dot somewhere after it but not at the
// very end, and at most 254 characters. Blanks, control characters, quotes, brackets and
// separators are refused anywhere, quoted names included.
bool IsMailAddress(const std::u16string& a)
{
    size_t at = a.find(u'@');
    if (at == std::u16string::npos || at == 0 || at + 1 >= a.size() || a.find(u'@', at + 1) != std::u16string::npos)
        return false;
    if (a.find(u'.', at) == std::u16string::npos || a.back() == u'.') return false;
    for (char16_t c : a)
        if (c <= 0x20 || c == 0x7F || std::u16string(u"\"'<>()[]\\,;:`").find(c) != std::u16string::npos) return false;
    return a.size() <= 254;
}

}  // namespace

// Reads pairs of option and value from left to right; an option given twice keeps its last value.
// The work is done on a local Request, so out changes only on success and error only on failure.
bool ParseCommandLine(const std::u16string& line, Request* out, std::u16string* error)
{
    Request r;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsSpace(line[pos])) ++pos;
        if (pos >= line.size()) break;
        if (line[pos] != u'-') {
            *error = u"unexpected text: " + line.substr(pos, 20);
            return false;
        }
        size_t name_end = pos + 1;
        while (name_end < line.size() && !IsSpace(line[name_end])) ++name_end;
        std::u16string name = line.substr(pos + 1, name_end - pos - 1);
        std::u16string* field = name == u"service" ? &r.service
                                : name == u"to"    ? &r.to
                                : name == u"body"  ? &r.body
                                                   : nullptr;
        if (!field) {
            *error = u"unknown option -" + name;
            return false;
        }
        pos = name_end;
        while (pos < line.size() && IsSpace(line[pos])) ++pos;
        // A dash counts as a missing value only if it starts something that looks like an option.
        // "-service -to" is refused, but "-to -5" gives the value "-5".
        if (pos >= line.size() || (line[pos] == u'-' && AtOptionOrEnd(line, pos))) {
            *error = u"-" + name + u" needs a value";
            return false;
        }
        if (line[pos] == u'"') {
            size_t start = pos + 1, close = std::u16string::npos;
            for (size_t q = line.find(u'"', start); q != std::u16string::npos; q = line.find(u'"', q + 1))
                if (AtOptionOrEnd(line, q + 1)) {
                    close = q;
                    break;
                }
            if (close == std::u16string::npos) {
                *field = line.substr(start);  // no closing quote: the rest of the line
                pos = line.size();
            } else {
                *field = line.substr(start, close - start);
                pos = close + 1;
            }
        } else {
            size_t end = pos;
            while (end < line.size() && !IsSpace(line[end])) ++end;
            *field = line.substr(pos, end - pos);
            pos = end;
        }
    }
    *out = std::move(r);
    return true;
}

// Splits at semicolons and commas, trims each piece and checks it by the rule for the service; any
// service other than SMS takes mail addresses. The first bad piece ends the work, so out is
// complete only when the result is true.
bool ParseRecipients(const std::u16string& service, const std::u16string& to, std::vector<std::u16string>* out,
                     std::u16string* error)
{
    out->clear();
    bool sms = service == u"SMS";
    size_t start = 0;
    // The bound includes to.size() so that an empty last piece is looked at and skipped. For
    // "555;" the pieces are "555" and "", after which start is 5 and the loop ends.
    while (start <= to.size()) {
        size_t end = to.find_first_of(u";,", start);
        if (end == std::u16string::npos) end = to.size();
        std::u16string one = Trim(to.substr(start, end - start));
        if (!one.empty()) {
            if (sms ? !IsDialable(one) : !IsMailAddress(one)) {
                *error = (sms ? u"Not a phone number: " : u"Not an e-mail address: ") + one;
                return false;
            }
            out->push_back(one);
        }
        start = end + 1;
    }
    // Reached with nothing but blanks and separators, which get a prompt instead of a complaint
    // about a bad piece.
    if (out->empty()) {
        *error = sms ? u"Enter the number to send to." : u"Enter the address to send to.";
        return false;
    }
    return true;
}

namespace {

// The logged-on store of a service; null when there is none.
struct Opened {
    IMAPISession* session = nullptr;
    IMsgStore* store = nullptr;
    bool initialized = false;
    // Undoes Open in reverse order, since the store belongs to the session and the session needs
    // MAPI initialized. Each step is tested on its own, so an Open that failed halfway is cleaned
    // up too.
    ~Opened()
    {
        if (store) store->Release();
        if (session) {
            session->Logoff(0, 0, 0);
            session->Release();
        }
        if (initialized) MAPIUninitialize();
    }
    HRESULT Open(const std::u16string& service)
    {
        HRESULT hr = MAPIInitialize(nullptr);
        if (FAILED(hr)) return hr;
        // Set only after success, because MAPIUninitialize must be paired with a successful
        // MAPIInitialize.
        initialized = true;
        hr = MAPILogonEx(0, nullptr, nullptr, 0, &session);
        if (FAILED(hr)) return hr;
        store = plat::mapi::OpenStoreNamed(session, service, MAPI_BEST_ACCESS);
        return store ? S_OK : MAPI_E_NOT_FOUND;
    }
};

}  // namespace

bool HasService(const std::u16string& service)
{
    Opened o;
    return SUCCEEDED(o.Open(service));
}

HRESULT Send(const std::u16string& service, const std::vector<std::u16string>& recipients, const std::u16string& text)
{
    Opened o;
    HRESULT hr = o.Open(service);
    if (FAILED(hr)) return hr;
    IMAPIFolder* outgoing = plat::mapi::OpenFolderOf(o.store, PR_CE_IPM_OUTGOING_ENTRYID, MAPI_BEST_ACCESS);
    if (!outgoing) return MAPI_E_NOT_FOUND;
    IMessage* msg = nullptr;
    hr = outgoing->CreateMessage(nullptr, 0, &msg);
    // The folder is needed only to create the message, and releasing it before the result is
    // tested covers both paths.
    outgoing->Release();
    if (FAILED(hr)) return hr;
    SPropValue body{};
    // An SMS carries its text in the subject; other services get it as the body.
    body.ulPropTag = service == u"SMS" ? PR_SUBJECT : PR_BODY;
    body.Value.lpszW = const_cast<LPWSTR>(text.c_str());
    hr = msg->SetProps(1, &body, nullptr);
    std::vector<std::vector<SPropValue>> props;
    for (const std::u16string& r : recipients) {
        std::vector<SPropValue> p(2);
        p[0].ulPropTag = PR_EMAIL_ADDRESS;
        // The properties point into the caller's strings without copying them, so r must be a
        // reference to the caller's element and not a copy that ends with the loop.
        p[0].Value.lpszW = const_cast<LPWSTR>(r.c_str());
        p[1].ulPropTag = PR_RECIPIENT_TYPE;
        p[1].Value.l = MAPI_TO;
        props.push_back(std::move(p));
    }
    // ADRLIST ends in an array of variable length, so the block is sized for the number of
    // recipients and kept in a vector that frees it.
    std::vector<uint8_t> list_block(CbNewADRLIST(recipients.size()));
    auto* list = reinterpret_cast<ADRLIST*>(list_block.data());
    list->cEntries = ULONG(recipients.size());
    // Pointers to the property arrays are taken here, when props has stopped growing. The 2 is the
    // number of properties per recipient.
    for (size_t i = 0; i < recipients.size(); ++i) list->aEntries[i] = {0, 2, props[i].data()};
    // Each step runs only if the one before it succeeded, so a message whose text or recipients
    // could not be set is not submitted, and hr keeps the first error.
    if (SUCCEEDED(hr)) hr = msg->ModifyRecipients(MODRECIP_ADD, list);
    if (SUCCEEDED(hr)) hr = msg->SubmitMessage(0);
    msg->Release();
    return hr;
}

// ---- the screen ----

ComposerScreen::ComposerScreen(const Request& request, std::u16string problem)
    : Screen(u"ComposerWindow", request.service == u"SMS" ? u"New Text Message" : u"New E-mail"),
      service_(request.service), known_service_(HasService(request.service)), to_(kMaxTo, false), text_(kMaxText, true),
      focus_(0), problem_(std::move(problem))
{
    to_.SetText(request.to);
    text_.SetText(request.body);
    // 0 is the recipient field and 1 the text, so typing starts in the first field that still
    // needs filling.
    focus_ = request.to.empty() ? 0 : 1;
    if (known_service_) {
        SetSoftKeys(u"Send", u"Cancel");
    } else {
        SetSoftKeys(u"", u"Close");
        // Replaces a problem passed in by the caller, as nothing can be sent without the account.
        problem_ = u"There is no message account \"" + service_ + u"\" on this device.";
    }
}

RECT ComposerScreen::ToRect() const
{
    const Metrics& m = metrics();
    RECT c = Content();
    int label = m.icon * 5 / 4;
    return {c.left + label, c.top + m.unit * 2, c.right - m.unit * 2, c.top + m.unit * 2 + m.row};
}

// Leaves three quarters of a row above for the caption and one and a half rows below for the count
// and the problem text. With a row of 40 that is 30 above and 60 below, besides the margins;
// PaintContent relies on this space.
RECT ComposerScreen::TextRect() const
{
    const Metrics& m = metrics();
    RECT c = Content();
    RECT to = ToRect();
    return {c.left + m.unit * 2, to.bottom + m.unit * 2 + m.row * 3 / 4, c.right - m.unit * 2,
            c.bottom - m.unit * 2 - m.row * 3 / 2};
}

void ComposerScreen::PaintContent(HDC dc, const RECT& c)
{
    const Metrics& m = metrics();
    RECT to = ToRect(), text = TextRect();
    HFONT label = Font(m.body_font, true), small = Font(m.small_font);
    Text(dc, u"To:", {c.left + m.unit * 2, to.top, to.left, to.bottom}, label, kText,
         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    to_.Paint(dc, to, m, known_service_ && focus_ == 0);
    Text(dc, service_ == u"SMS" ? u"Message:" : u"Text:", {text.left, to.bottom + m.unit, text.right, text.top}, label,
         kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    text_.Paint(dc, text, m, known_service_ && focus_ == 1);
    RECT info{text.left, text.bottom + m.unit, text.right, text.bottom + m.unit + m.row * 3 / 4};
    if (service_ == u"SMS") {
        size_t n = text_.text().size();
        // A single SMS holds 160 characters, but the parts of a longer one hold 153 each, rounded
        // up here. So 160 gives 1, 161 gives (161 + 152) / 153 = 2, and 307 gives 3.
        size_t parts = n <= 160 ? 1 : (n + 152) / 153;
        std::u16string count = plat::screens::Format(u"%u characters, %u message%s", unsigned(n), unsigned(parts),
                                                     parts == 1 ? u"" : u"s");
        Text(dc, count, info, small, kDimText, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    if (!problem_.empty()) {
        RECT p{text.left, info.bottom, text.right, c.bottom};
        Text(dc, problem_, p, small, RGB(190, 20, 20), DT_LEFT | DT_TOP | DT_WORDBREAK);
    }
}

// Closes the screen with IDOK only after Send succeeded. Every failure leaves the screen open with
// the user's text and a problem shown, and a bad recipient or empty text also moves the focus to
// the field to correct.
void ComposerScreen::TrySend()
{
    std::vector<std::u16string> recipients;
    std::u16string error;
    if (!ParseRecipients(service_, to_.text(), &recipients, &error)) {
        problem_ = error;
        focus_ = 0;
        Invalidate();
        return;
    }
    if (text_.text().empty()) {
        problem_ = u"The message is empty.";
        focus_ = 1;
        Invalidate();
        return;
    }
    HRESULT hr = Send(service_, recipients, text_.text());
    if (FAILED(hr)) {
        problem_ = plat::screens::Format(u"The message could not be sent (0x%08X).", unsigned(hr));
        Invalidate();
        return;
    }
    Close(IDOK);
}

void ComposerScreen::OnSoftKey(bool left)
{
    if (!left) {
        Close(IDCANCEL);
    } else if (known_service_) {
        TrySend();
    }
}

// Returns true only for keys it used. Escape is tested before the account, so the screen can be
// left even when the service is unknown.
bool ComposerScreen::OnKeyDown(UINT vk)
{
    if (vk == VK_ESCAPE) {
        Close(IDCANCEL);
        return true;
    }
    if (!known_service_) return false;
    if (vk == VK_UP || vk == VK_DOWN) {
        focus_ = vk == VK_UP ? 0 : 1;
        Invalidate();
        return true;
    }
    return false;
}

bool ComposerScreen::OnChar(char16_t c)
{
    if (!known_service_) return false;
    // Enter in the recipient field moves on to the text instead of being typed; in the text field
    // it goes to the field like other characters.
    if (focus_ == 0 && (c == 13 || c == 10)) {
        focus_ = 1;
    } else if (!(focus_ == 0 ? to_ : text_).Char(c)) {
        return false;
    }
    // Reached only when the input was used, so an old problem disappears as soon as the user
    // starts to correct it.
    problem_.clear();
    Invalidate();
    return true;
}

// A tap inside either field moves the focus there; a tap elsewhere changes nothing and repaints
// nothing. The rectangles are the ones used for painting, so the two stay in step.
void ComposerScreen::OnPenUp(POINT p)
{
    if (!known_service_) return;
    RECT to = ToRect(), text = TextRect();
    if (PtInRect(&to, p))
        focus_ = 0;
    else if (PtInRect(&text, p))
        focus_ = 1;
    else
        return;
    Invalidate();
}

}  // namespace tmail
