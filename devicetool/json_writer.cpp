// The device tool's JSON writer.
#include "json_writer.h"

#include <algorithm>
#include <cstdio>

#include "tool_text.h"

namespace devicetool {

// Builds JSON text by appending to one string, with no tree in memory. Every value, and through
// String every key as well, first passes through this function, which decides whether a comma is
// due. empty_ holds one flag for each open object or array, the innermost last, and after_key_
// marks that a key has just been written. Begin and End calls must pair up, because each End drops
// the flag its Begin pushed. Outside an object or array no comma is written, so one writer holds
// one value.
void JsonWriter::BeforeValue()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_ += ',';
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    // The parent's flag has to be used before the new one is pushed, or the comma would be judged
    // by the child that is still empty.
    BeforeValue();
    out_ += '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    out_ += '}';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    out_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    out_ += ']';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    // String writes the comma that belongs before the key. after_key_ is set only afterwards,
    // because String would use it up and the value would then get a comma after the colon.
    String(key);
    out_ += ':';
    after_key_ = true;
    return *this;
}

namespace {

constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The code point of the UTF-8 sequence at `i` and its length; kNotUtf8 (length 1) for a byte
// that starts none.
char32_t Decode(std::string_view s, size_t i, size_t* length)
{
    const unsigned char c = (unsigned char)s[i];
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    *length = 1;
    if (n == 1) return c < 0x80 ? c : kNotUtf8;
    if (i + n > s.size()) return kNotUtf8;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C2 9B that leaves 2, and 2 << 6 | 0x1B gives 0x9B.
    char32_t v = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if (((unsigned char)s[i + k] & 0xC0) != 0x80) return kNotUtf8;
        v = (v << 6) | ((unsigned char)s[i + k] & 0x3F);
    }
    *length = n;
    return v;
}

}  // namespace

JsonWriter& JsonWriter::String(std::string_view utf8)
{
    BeforeValue();
    out_ += '"';
    for (size_t i = 0; i < utf8.size();) {
        switch (utf8[i]) {
        case '"':
            out_ += "\\\"";
            ++i;
            continue;
        case '\\':
            out_ += "\\\\";
            ++i;
            continue;
        case '\n':
            out_ += "\\n";
            ++i;
            continue;
        case '\r':
            out_ += "\\r";
            ++i;
            continue;
        case '\t':
            out_ += "\\t";
            ++i;
            continue;
        default: break;
        }
        size_t length = 1;
        const char32_t v = Decode(utf8, i, &length);
        // Control characters, and the marks that turn the direction of the text around a
        // terminal, go as escapes: the same string, shown safely.
        if (v != kNotUtf8 && (v < 0x20 || (v >= 0x7F && v <= 0x9F) || (v <= 0xFFFF && IsDirectionMark(char16_t(v))))) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(v));
            out_ += esc;
            i += length;
            continue;
        }
        out_.append(utf8.substr(i, length));
        i += length;
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value)
{
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    out_ += "null";
    return *this;
}

void JsonWriter::Print() const { std::printf("%s\n", out_.c_str()); }

bool TakeJsonFlag(std::vector<std::string>* args)
{
    auto it = std::find(args->begin(), args->end(), "--json");
    if (it == args->end()) return false;
    args->erase(it);
    return true;
}

}  // namespace devicetool
