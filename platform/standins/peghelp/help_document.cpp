#include "help_document.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "plat/text.h"

namespace peghelp {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string LowerCase(std::u16string s)
{
    for (auto& c : s) c = Lower(c);
    return s;
}

bool EndsWith(const std::u16string& s, const std::u16string& tail)
{
    return s.size() >= tail.size() && LowerCase(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

bool HelpFileName(const std::u16string& command_line, std::u16string* name, std::u16string* error)
{
    std::u16string s = command_line;
    while (!s.empty() && IsBlank(s.front())) s.erase(s.begin());
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
    size_t hash = s.find(u'#');
    if (hash != std::u16string::npos) s.resize(hash);
    if (s.empty()) {
        *error = u"No help file was named.";
        return false;
    }
    for (char16_t c : s)
        if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'"' || c == u'*' || c == u'?' || c == u'<' ||
            c == u'>' || c == u'|') {
            *error = u"\"" + s + u"\" is not the name of a help file.";
            return false;
        }
    if (s == u"." || s == u".." || s.find(u"..") != std::u16string::npos || s.size() > 100 ||
        !(EndsWith(s, u".htm") || EndsWith(s, u".html"))) {
        *error = u"\"" + s + u"\" is not the name of a help file.";
        return false;
    }
    *name = s;
    return true;
}

std::u16string DecodeText(const std::string& bytes)
{
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        std::u16string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) out.push_back(char16_t(b(i) | (b(i + 1) << 8)));
        return out;
    }
    size_t start = bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF ? 3 : 0;
    // Valid UTF-8 throughout, or else the device's code page.
    bool utf8 = true;
    for (size_t i = start; i < bytes.size() && utf8;) {
        unsigned c = b(i);
        size_t n = c < 0x80                          ? 0
                   : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                   : (c & 0xF0) == 0xE0              ? 2
                   : (c & 0xF8) == 0xF0              ? 3
                                                     : 4;
        if (n == 4 || i + n >= bytes.size() + (n == 0 ? 1 : 0)) {
            utf8 = false;
            break;
        }
        for (size_t k = 1; k <= n; ++k)
            if ((b(i + k) & 0xC0) != 0x80) utf8 = false;
        i += n + 1;
    }
    if (utf8) return plat::Utf8ToWide(bytes.substr(start));
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); ++i) out.push_back(plat::Cp1252ToWide(b(i)));
    return out;
}

namespace {

std::u16string Entity(const std::u16string& name)
{
    if (name == u"amp") return u"&";
    if (name == u"lt") return u"<";
    if (name == u"gt") return u">";
    if (name == u"quot") return u"\"";
    if (name == u"apos") return u"'";
    if (name == u"nbsp") return u" ";
    if (name.size() > 1 && name[0] == u'#') {
        bool hex = name[1] == u'x' || name[1] == u'X';
        uint32_t v = 0;
        for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
            char16_t c = name[i];
            int d = c >= u'0' && c <= u'9'                        ? c - u'0'
                    : hex && Lower(c) >= u'a' && Lower(c) <= u'f' ? Lower(c) - u'a' + 10
                                                                  : -1;
            if (d < 0 || v > 0x10FFFF) return u"";
            v = v * (hex ? 16 : 10) + uint32_t(d);
        }
        if (v == 0 || v > 0xFFFF || (v >= 0xD800 && v <= 0xDFFF)) return u"\uFFFD";
        return std::u16string(1, char16_t(v));
    }
    return u"";
}

class Parser {
public:
    Document Run(const std::u16string& html)
    {
        size_t i = 0;
        while (i < html.size()) {
            if (html[i] == u'<') {
                size_t end = html.find(u'>', i);
                if (end == std::u16string::npos) break;
                Tag(html.substr(i + 1, end - i - 1));
                i = end + 1;
                if (skip_) {
                    // Up to the closing tag of the script or style.
                    size_t close = LowerCase(html).find(u"</" + skip_tag_, i);
                    i = close == std::u16string::npos ? html.size() : close;
                    skip_ = false;
                }
            } else if (html[i] == u'&') {
                size_t semi = html.find(u';', i);
                std::u16string e;
                if (semi != std::u16string::npos && semi - i <= 10) e = Entity(html.substr(i + 1, semi - i - 1));
                if (!e.empty()) {
                    Add(e);
                    i = semi + 1;
                } else {
                    Add(u"&");
                    ++i;
                }
            } else {
                Add(std::u16string(1, html[i]));
                ++i;
            }
        }
        Flush();
        if (doc_.title.empty() && !doc_.blocks.empty() && doc_.blocks[0].kind == Block::kHeading1)
            doc_.title = doc_.blocks[0].text;
        return doc_;
    }

private:
    void Add(const std::u16string& text)
    {
        for (char16_t c : text) {
            if (IsBlank(c) && c != 0xA0) {
                if (!current_.empty() && current_.back() != u' ' && current_.back() != u'\n') current_.push_back(u' ');
            } else {
                current_.push_back(c == 0xA0 ? u' ' : c);
            }
        }
    }
    void Flush()
    {
        while (!current_.empty() && (current_.back() == u' ' || current_.back() == u'\n')) current_.pop_back();
        size_t b = 0;
        while (b < current_.size() && current_[b] == u' ') ++b;
        std::u16string text = current_.substr(b);
        current_.clear();
        if (text.empty()) return;
        if (in_title_) {
            doc_.title += text;
            return;
        }
        doc_.blocks.push_back({kind_, text});
    }
    void Tag(const std::u16string& raw)
    {
        std::u16string t = LowerCase(raw);
        bool closing = !t.empty() && t[0] == u'/';
        size_t start = closing ? 1 : 0, end = start;
        while (end < t.size() && !IsBlank(t[end]) && t[end] != u'/') ++end;
        std::u16string name = t.substr(start, end - start);
        if (name == u"script" || name == u"style") {
            if (!closing) {
                skip_ = true;
                skip_tag_ = name;
            }
            return;
        }
        if (name == u"title") {
            Flush();
            in_title_ = !closing;
            return;
        }
        if (name == u"br") {
            if (!current_.empty() && current_.back() == u' ') current_.pop_back();
            current_.push_back(u'\n');
            return;
        }
        static const std::pair<const char16_t*, Block::Kind> kBlocks[] = {
            {u"h1", Block::kHeading1},    {u"h2", Block::kHeading2},     {u"h3", Block::kHeading3},
            {u"h4", Block::kHeading3},    {u"p", Block::kParagraph},     {u"li", Block::kItem},
            {u"div", Block::kParagraph},  {u"ul", Block::kParagraph},    {u"ol", Block::kParagraph},
            {u"body", Block::kParagraph}, {u"table", Block::kParagraph}, {u"tr", Block::kParagraph},
            {u"dt", Block::kParagraph},   {u"dd", Block::kParagraph}};
        for (const auto& [tag, kind] : kBlocks) {
            if (name != tag) continue;
            Flush();
            kind_ = closing ? Block::kParagraph : kind;
            return;
        }
    }

    Document doc_;
    std::u16string current_;
    Block::Kind kind_ = Block::kParagraph;
    bool in_title_ = false;
    bool skip_ = false;
    std::u16string skip_tag_;
};

}  // namespace

Document ParseHtml(const std::u16string& html) { return Parser().Run(html); }

bool LoadHelp(const std::u16string& name, Document* out, std::u16string* error)
{
    std::u16string path = u"\\windows\\" + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        *error = u"There is no help file \"" + name + u"\" on this device.";
        return false;
    }
    DWORD size = GetFileSize(f, nullptr);
    if (size == 0xFFFFFFFF || size > kMaxHelpBytes) {
        CloseHandle(f);
        *error = u"The help file \"" + name + u"\" cannot be shown: it is too large.";
        return false;
    }
    std::string bytes(size, '\0');
    DWORD read = 0;
    BOOL ok = size == 0 || ReadFile(f, bytes.data(), size, &read, nullptr);
    CloseHandle(f);
    if (!ok || read != size) {
        *error = u"The help file \"" + name + u"\" could not be read.";
        return false;
    }
    *out = ParseHtml(DecodeText(bytes));
    if (out->blocks.empty()) {
        *error = u"The help file \"" + name + u"\" is empty.";
        return false;
    }
    return true;
}

}  // namespace peghelp
