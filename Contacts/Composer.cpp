#include "Composer.h"

#include "QorUtils.h"

namespace {

// The longest recipient a command line takes: a number or an address of 256 characters.
constexpr size_t kMaxRecipientChars = 256;
constexpr size_t kMaxServiceChars = 16;

}  // namespace

bool IsComposerSafe(const WCHAR* recipient)
{
    if (!recipient) return true;
    size_t n = 0;
    for (const WCHAR* p = recipient; *p; ++p, ++n) {
        // A quote would end the value and let the text add options of its own.
        if (*p == '"' || *p < 0x20 || *p == 0x7F || n >= kMaxRecipientChars) return false;
    }
    return true;
}

bool StartComposer(const WCHAR* service, const WCHAR* recipient)
{
    if (!service || !service[0] || wcslen(service) > kMaxServiceChars || !IsComposerSafe(service) ||
        !IsComposerSafe(recipient)) {
        Trace(TEXT("Composer: recipient refused"));
        return false;
    }
    WCHAR line[kMaxRecipientChars + kMaxServiceChars + 32];
    swprintf(line, sizeof line / sizeof line[0], TEXT("-service \"%s\" -to \"%s\""), service,
             recipient ? recipient : TEXT(""));
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(TEXT("tmail.exe"), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
