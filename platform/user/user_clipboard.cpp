// The device's clipboard: one text for every process, kept in clipboard.txt (UTF-16LE) in the
// device directory. A process opens it alone through an exclusive lock on clipboard.lock,
// held from OpenClipboard to CloseClipboard.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <windows.h>

#include "plat/device.h"

namespace {

// Passes one text between processes through a file, with two levels of exclusion. The mutex guards
// the shared state during a single call, while the file lock stays held between calls and keeps
// other processes out. A successful OpenClipboard records the descriptor and the thread, and
// emptying, setting, getting and closing then work for that thread alone. Text is read from the
// file afresh each time, so nothing is cached here except the block last handed out.
struct Clipboard {
    std::mutex mutex;
    int lockFd = -1;
    DWORD thread = 0;         // the thread that opened it
    HLOCAL handed = nullptr;  // the block GetClipboardData answered, freed at the close
};

Clipboard& State()
{
    static Clipboard c;
    return c;
}

std::string TextPath() { return plat::DeviceDir() + "/clipboard.txt"; }

// Whether the calling thread has the clipboard open; sets the error when not.
bool OpenHere(Clipboard& c)
{
    // Both fields are read without locking here, so the caller must already hold c.mutex.
    if (c.lockFd >= 0 && c.thread == GetCurrentThreadId()) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

// Stores each unit low byte first, with no byte order mark or terminator: 0x20AC becomes the bytes
// AC 20.
bool WriteText(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t ch : text) {
        bytes.push_back(char(ch & 0xFF));
        bytes.push_back(char(ch >> 8));
    }
    if (plat::WriteFileAtomically(TextPath(), bytes.data(), bytes.size(), false)) return true;
    SetLastError(ERROR_CANTWRITE);
    return false;
}

// A file that can't be opened reads as empty text, and an odd last byte is dropped.
std::u16string ReadText()
{
    std::ifstream in(TextPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The uint8_t casts stop a byte such as 0xAC from being sign-extended and spoiling the
        // high half.
        const char16_t ch = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        if (!ch) break;
        text.push_back(ch);
    }
    return text;
}

void FreeHanded(Clipboard& c)
{
    if (c.handed) LocalFree(c.handed);
    c.handed = nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    Clipboard& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Even the thread that already has it open is refused, so opens don't nest.
    if (c.lockFd >= 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string path = plat::DeviceDir() + "/clipboard.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // LOCK_NB makes a clipboard held by another process fail at once instead of blocking with the
    // mutex held.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.lockFd = fd;
    c.thread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenHere(c)) return FALSE;
    FreeHanded(c);
    flock(c.lockFd, LOCK_UN);
    close(c.lockFd);
    c.lockFd = -1;
    c.thread = 0;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenHere(c)) return FALSE;
    FreeHanded(c);
    return WriteText(u"") ? TRUE : FALSE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem)
{
    Clipboard& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenHere(c)) return nullptr;
    if (format != CF_UNICODETEXT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!mem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The text ends at its terminator or at the end of the block.
    const SIZE_T size = LocalSize(HLOCAL(mem));
    const auto* chars = static_cast<const char16_t*>(LocalLock(HLOCAL(mem)));
    if (!chars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string text;
    for (SIZE_T i = 0; i < size / 2 && chars[i]; ++i) text.push_back(chars[i]);
    LocalUnlock(HLOCAL(mem));
    // If the write fails the caller still owns mem; on success the block is freed here, and the
    // returned handle only signals success.
    if (!WriteText(text)) return nullptr;
    LocalFree(HLOCAL(mem));
    return mem;
}

HANDLE GetClipboardData(UINT format)
{
    Clipboard& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenHere(c)) return nullptr;
    if (format != CF_UNICODETEXT) return nullptr;
    const std::u16string text = ReadText();
    if (text.empty()) return nullptr;
    // A second successful read invalidates the handle from the first.
    FreeHanded(c);
    // The extra zeroed unit is the terminator: "abc" takes 8 bytes, of which 6 are copied.
    c.handed = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, (text.size() + 1) * 2);
    if (!c.handed) return nullptr;
    std::memcpy(LocalLock(c.handed), text.data(), text.size() * 2);
    LocalUnlock(c.handed);
    return c.handed;
}

// Needs no open clipboard; an emptied one counts as having no text.
BOOL IsClipboardFormatAvailable(UINT format) { return format == CF_UNICODETEXT && !ReadText().empty() ? TRUE : FALSE; }
