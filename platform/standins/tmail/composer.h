// The message composer "tmail.exe": its command line, the checks of its recipients and the
// sending of a message through the messaging library.
//   tmail.exe -service "SMS" -to "NUMBER" [-body "TEXT"]
//   tmail.exe -service "ActiveSync" -to "ADDRESS" [-body "TEXT"]
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "plat/screens.h"

namespace tmail {

struct Request {
    std::u16string service = u"SMS";
    std::u16string to;
    std::u16string body;
};

// Reads the command line as options and values, never through a shell. A quoted value ends at
// the quote that is followed by the end of the line or by the next option ("-" and letters),
// so that quotes inside a text stay part of it. False with a message for an unknown option or a missing value.
bool ParseCommandLine(const std::u16string& line, Request* out, std::u16string* error);

// The recipients of a "to" text (separated by ';' or ','), each checked for the service: an
// SMS recipient is a dialable number (digits, an initial '+', spaces, '-', '.', '(', ')', '*',
// '#'), a mail recipient an address name@domain. False with a message naming the bad one.
bool ParseRecipients(const std::u16string& service, const std::u16string& to, std::vector<std::u16string>* out,
                     std::u16string* error);

// Puts the message into the service's store and sends it (it lands in the sent folder).
HRESULT Send(const std::u16string& service, const std::vector<std::u16string>& recipients, const std::u16string& text);

// Whether the device has a message store of that name.
bool HasService(const std::u16string& service);

// Longest text the composer takes.
constexpr size_t kMaxText = 4000;
constexpr size_t kMaxTo = 256;

class ComposerScreen : public plat::screens::Screen {
public:
    // `problem`: what to tell the user at once (a command line that could not be read).
    ComposerScreen(const Request& request, std::u16string problem);

protected:
    void PaintContent(HDC dc, const RECT& content) override;
    void OnSoftKey(bool left) override;
    bool OnKeyDown(UINT vk) override;
    bool OnChar(char16_t c) override;
    void OnPenUp(POINT p) override;

private:
    RECT ToRect() const;
    RECT TextRect() const;
    void TrySend();

    std::u16string service_;
    bool known_service_;
    plat::screens::TextField to_, text_;
    int focus_;  // 0 the recipient, 1 the text
    std::u16string problem_;
};

}  // namespace tmail
