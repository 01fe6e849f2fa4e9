// Files of the device's file system through handles, and directory searches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "plat/device.h"
#include "plat/handles.h"
#include "plat/text.h"
#include "windows.h"

namespace {

// Implements Win32-style file, directory and search calls on POSIX ones, reporting failures
// through the last error after translating errno here. Calls that take a path first turn it into a
// host path; calls that take a handle look up the object registered for it, FileObject for an open
// file and FindObject for a search. Each FileObject carries a mutex that reads, writes, seeks and
// truncation hold, because they share the descriptor's single position. A search collects and
// sorts its matching names when it is opened, then hands them out one at a time until none is
// left.
DWORD ErrnoToError(int e)
{
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
    }
}

void SetErrno(int e) { SetLastError(ErrnoToError(e)); }

// The parent of a missing file gives "path not found" as on the device.
DWORD MissingError(const std::string& host)
{
    // For "/r/a/b.txt" the parent tested is "/r/a": if that is missing or is not a directory the
    // answer is "path not found", otherwise only the file itself is missing.
    auto slash = host.rfind('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    std::string parent = host.substr(0, slash);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// Callers return at once when this gives false and set no error of their own, so every failure in
// here has to leave the last error set.
bool Resolve(LPCWSTR path, std::string* host)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return plat::ResolveDevicePath(path, host);
}

// Owns the descriptor and closes it when the last reference goes. A call holds its own reference
// while it works, so closing the handle on another thread cannot pull the descriptor away in the
// middle of a read.
class FileObject : public plat::KernelObject {
public:
    FileObject(int fd, DWORD access) : fd_(fd), access_(access) {}
    ~FileObject() override { close(fd_); }
    int fd() const { return fd_; }
    // The access bits as the program asked for them, which can be narrower than the mode the
    // descriptor was opened with. ReadFile and WriteFile must therefore test these and not rely on
    // the host to refuse.
    DWORD access() const { return access_; }
    // Held over every step that uses or moves the file position. Calls that only look at metadata,
    // such as GetFileSize, do without it.
    std::mutex lock;

private:
    int fd_;
    DWORD access_;
};

// Gives null, with the last error already set, when the handle is unknown or belongs to another
// kind of object; callers then only return their failure value.
std::shared_ptr<FileObject> FileFrom(HANDLE h)
{
    auto f = plat::LookupHandleAs<FileObject>(h);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

// 1 January 1970 counted in units of 100 ns from 1 January 1601, where FILETIME starts:
// 11644473600 seconds times 10^7.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

FILETIME ToFileTime(const struct timespec& ts)
{
    // Seconds become 10^7 units each and nanoseconds are divided by 100, the rest being dropped: 1
    // s and 500 ns after 1970 adds 10000005.
    int64_t v = kUnixEpochAsFileTime + int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(uint64_t(v));
    ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
    return ft;
}

// Read-only is judged by the owner's write bit alone, and hidden by a leading dot in the name,
// which has to be passed without its directory.
DWORD AttributesOf(const struct stat& st, const std::string& name)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    // Archive is given only when nothing else applies, so the result is never zero: a writable
    // "a.txt" gets archive, a writable ".a" gets hidden alone.
    if (a == 0) a = FILE_ATTRIBUTE_ARCHIVE;
    return a;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                   HANDLE template_file)
{
    std::string host;
    if (!Resolve(path, &host)) return INVALID_HANDLE_VALUE;
    int mode;
    // GENERIC_ALL counts for both directions, so on its own it leads to O_RDWR.
    bool reads = access & (GENERIC_READ | GENERIC_ALL);
    bool writes = access & (GENERIC_WRITE | GENERIC_ALL);
    if (reads && writes)
        mode = O_RDWR;
    else if (writes)
        mode = O_WRONLY;
    else
        mode = O_RDONLY;  // no access at all still opens, for attribute queries
    int extra;
    switch (disposition) {
    case CREATE_NEW: extra = O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: extra = O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: extra = 0; break;
    case OPEN_ALWAYS: extra = O_CREAT; break;
    case TRUNCATE_EXISTING:
        // Truncating an existing file demands write access and is refused before the file is
        // touched.
        if (!writes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        extra = O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    struct stat before;
    // Taken before open, because O_CREAT does not tell whether the file was already there, and the
    // last error set at the end depends on it.
    bool existed = stat(host.c_str(), &before) == 0;
    // Needed because the host would open a directory for reading without complaint.
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // POSIX leaves O_TRUNC with O_RDONLY undefined, so CREATE_ALWAYS with read access alone opens
    // the descriptor read-write. WriteFile still refuses such a handle, since the FileObject keeps
    // the access that was asked for.
    if ((extra & O_TRUNC) && mode == O_RDONLY) mode = O_RDWR;
    int fd = open(host.c_str(), mode | extra | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved first, because MissingError calls stat, which can change errno. EEXIST is handled
        // apart from the table: it becomes ERROR_FILE_EXISTS here and not ERROR_ALREADY_EXISTS.
        int e = errno;
        if (e == ENOENT)
            SetLastError(MissingError(host));
        else if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            SetErrno(e);
        return INVALID_HANDLE_VALUE;
    }
    // The object owns the descriptor from here on. The last error is set after the registration so
    // that nothing done there can replace it.
    HANDLE h = plat::RegisterHandle(std::make_shared<FileObject>(fd, access));
    // The platform reports an existing file for CREATE_ALWAYS and OPEN_ALWAYS.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped)
{
    // Cleared before any check, so that each early failure reports zero bytes.
    if (read) *read = 0;
    auto f = FileFrom(file);
    if (!f) return FALSE;
    if (!buffer && to_read) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The descriptor may be open more widely than the handle allows, so the stored access decides.
    if (!(f->access() & (GENERIC_READ | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    DWORD total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Goes on after short reads until the buffer is full or the file ends: asking for 100 bytes of
    // a 30-byte file reads 30, then 0, and succeeds with 30.
    while (total < to_read) {
        ssize_t n = ::read(f->fd(), out + total, to_read - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrno(errno);
            // Bytes that arrived before the error are still reported, since the file position has
            // moved past them.
            if (read) *read = total;
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        total += DWORD(n);
    }
    if (read) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written) *written = 0;
    auto f = FileFrom(file);
    if (!f) return FALSE;
    if (!buffer && to_write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(f->access() & (GENERIC_WRITE | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Held over the whole loop, so that a write the host splits into pieces is not mixed with
    // another thread's write through the same handle.
    std::lock_guard<std::mutex> guard(f->lock);
    DWORD total = 0;
    auto* in = static_cast<const uint8_t*>(buffer);
    while (total < to_write) {
        ssize_t n = ::write(f->fd(), in + total, to_write - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrno(errno);
            // Tells the caller how much reached the file before the failure.
            if (written) *written = total;
            return FALSE;
        }
        total += DWORD(n);
    }
    if (written) *written = total;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high)
{
    auto f = FileFrom(file);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd(), &st) != 0) {
        SetErrno(errno);
        return INVALID_FILE_SIZE;
    }
    // The size is returned in two halves: 5368709120 bytes (0x140000000) gives 1 in the high part
    // and 0x40000000 as the result. Without a place for the high part such a size is an error, not
    // a silently cut number.
    uint64_t size = uint64_t(st.st_size);
    if (size_high)
        *size_high = DWORD(size >> 32);
    else if (size >> 32) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return INVALID_FILE_SIZE;
    }
    SetLastError(ERROR_SUCCESS);  // a size of 0xFFFFFFFF is told apart by the last error
    return DWORD(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method)
{
    auto f = FileFrom(file);
    if (!f) return INVALID_SET_FILE_POINTER;
    // With a high part, the low part is taken as unsigned, or its sign bits would overwrite the
    // high half: high -1 and low -10 join to -10. Without one, the distance is sign-extended, so
    // -10 also means ten bytes back.
    int64_t move = distance_high ? ((int64_t(*distance_high) << 32) | uint32_t(distance)) : int64_t(distance);
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    std::lock_guard<std::mutex> guard(f->lock);
    // The base is read without moving: a refused seek leaves the position where it was.
    off_t base = 0;
    if (whence == SEEK_CUR) {
        // A zero offset from the current position only reports it.
        base = lseek(f->fd(), 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st;
        base = fstat(f->fd(), &st) == 0 ? st.st_size : 0;
    }
    // On a 10-byte file, FILE_END with -20 gives 10 - 20 = -10 and is refused here, which allows
    // the specific error code.
    if (base + move < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Positions beyond the end are accepted; the file does not grow until something is written
    // there or SetEndOfFile is called.
    off_t pos = lseek(f->fd(), off_t(move), whence);
    if (pos < 0) {
        SetErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high) *distance_high = LONG(uint64_t(pos) >> 32);
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER, so callers need a
    // cleared last error to tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(pos));
}

// Cuts the file at the current position, or extends it with zeros when the position lies beyond
// the end. The lock keeps another thread from moving the position between reading it and
// truncating.
BOOL SetEndOfFile(HANDLE file)
{
    auto f = FileFrom(file);
    if (!f) return FALSE;
    std::lock_guard<std::mutex> guard(f->lock);
    off_t pos = lseek(f->fd(), 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd(), pos) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto f = FileFrom(file);
    if (!f) return FALSE;
    // fsync gives EINVAL for descriptors that do not support syncing; there is nothing to flush
    // then, so this counts as success.
    if (fsync(f->fd()) != 0 && errno != EINVAL) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME created, LPFILETIME accessed, LPFILETIME written)
{
    auto f = FileFrom(file);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd(), &st) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    // POSIX stat has no creation time, so the modification time is reported for both; searches do
    // the same.
    if (created) *created = ToFileTime(st.st_mtim);
    if (accessed) *accessed = ToFileTime(st.st_atim);
    if (written) *written = ToFileTime(st.st_mtim);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    std::string host;
    if (!Resolve(path, &host)) return FALSE;
    struct stat st;
    // lstat looks at a link itself, matching unlink, which removes the link and not what it points
    // to.
    if (lstat(host.c_str(), &st) != 0) {
        SetLastError(MissingError(host));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(host.c_str()) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    std::string a, b;
    // The second path is not resolved if the first one fails, so the last error belongs to the
    // first bad path.
    if (!Resolve(from, &a) || !Resolve(to, &b)) return FALSE;
    struct stat st;
    if (lstat(a.c_str(), &st) != 0) {
        SetLastError(MissingError(a));
        return FALSE;
    }
    // The platform does not replace an existing file, except the same one under another case.
    if (lstat(b.c_str(), &st) == 0 && a != b) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(a.c_str(), b.c_str()) != 0) {
        // The source was found just before, so ENOENT is taken to mean that the target's directory
        // is missing.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

// Takes the destination first, and unlike MoveFileW replaces an existing file there. The rename
// swaps it in one step, with no separate delete.
BOOL DeleteAndRenameFile(LPCWSTR destination, LPCWSTR source)
{
    std::string to, from;
    if (!Resolve(destination, &to) || !Resolve(source, &from)) return FALSE;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        SetLastError(MissingError(from));
        return FALSE;
    }
    // The order matters because both tests share st: the source's type is read before the second
    // lstat overwrites it. A missing destination makes that lstat fail, which is fine.
    if (S_ISDIR(st.st_mode) || (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists)
{
    std::string a, b;
    if (!Resolve(from, &a) || !Resolve(to, &b)) return FALSE;
    int in = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(errno == ENOENT ? MissingError(a) : ErrnoToError(errno));
        return FALSE;
    }
    struct stat st;
    // Opening a directory for reading succeeds on the host, so directories have to be turned away
    // here.
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Tested before the temporary file is made, so a refusal leaves nothing to tidy up.
    if (fail_if_exists && access(b.c_str(), F_OK) == 0) {
        close(in);
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // Written beside the target and renamed over it, so the target is never half written.
    std::string tmp;
    int out = plat::OpenSaveTemporary(b, &tmp);
    if (out < 0) {
        // errno has to be read before close(in), which could change it.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        close(in);
        return FALSE;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        // The break above leaves only the inner loop; without this test copying would go on after
        // a failed write.
        if (!ok) break;
    }
    // Keeps the reason a read or write failed before the closes can overwrite errno.
    int e = errno;
    close(in);
    // Closing can report a write error that came late, so the result counts before the rename puts
    // the copy in place.
    if (close(out) != 0) ok = false;
    if (ok && rename(tmp.c_str(), b.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        // On failure the temporary file goes away and the target keeps its old content.
        unlink(tmp.c_str());
        SetErrno(e);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa)
{
    std::string host;
    if (!Resolve(path, &host)) return FALSE;
    if (host == plat::FsRoot()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (mkdir(host.c_str(), 0700) != 0) {
        // ENOENT from mkdir means that a directory above the new one is missing; only the last
        // level is ever created.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string host;
    if (!Resolve(path, &host)) return FALSE;
    // The root of the device's file system must stay, even when it is empty. Other directories go
    // only when empty, since rmdir fails with ENOTEMPTY otherwise.
    if (host == plat::FsRoot()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rmdir(host.c_str()) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string host;
    if (!Resolve(path, &host)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingError(host) : ErrnoToError(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    auto slash = host.rfind('/');
    // If there were no slash, npos + 1 wraps to 0 and the whole string is taken as the name.
    return AttributesOf(st, host.substr(slash + 1));
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes)
{
    std::string host;
    if (!Resolve(path, &host)) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingError(host) : ErrnoToError(errno));
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    // Only the read-only flag has an effect. Setting it turns 0644 into 0444; clearing it gives
    // back the owner's write bit alone, so a file that was 0664 ends up as 0644.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (chmod(host.c_str(), mode) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// ---- Searches ----

namespace {

bool MatchNoCase(const char16_t* pattern, const char16_t* name)
{
    // '*' any run, '?' one character; "*.*" matches names without a dot as well.
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0) return true;
    // star is the last '*' seen and resume the place in the name where the text after it is being
    // tried.
    const char16_t *star = nullptr, *resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && towlower(*pattern) == towlower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last '*' takes one more character and matching restarts after it.
            // For "a*c" and "abcc", the first 'c' uses up the pattern too early, so the retry goes
            // on to the second 'c' and succeeds. Earlier stars never need another try.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, so only stars may remain: "a*" matches "a", but "a?" does not.
    return *pattern == 0;
}

// State of one search: a host directory and the names that matched when it was opened. Files
// created later do not show up, and files deleted since are passed over.
class FindObject : public plat::KernelObject {
public:
    std::string dir;
    std::vector<std::string> names;
    // Index of the first name not yet tried; it only grows.
    size_t next = 0;
};

bool Fill(const std::string& dir, const std::string& name, LPWIN32_FIND_DATAW data)
{
    const std::string path = dir + "/" + name;
    struct stat st;
    // A link that leads out of fs/ is not part of the device.
    if (lstat(path.c_str(), &st) != 0 || (S_ISLNK(st.st_mode) && !plat::LinkStaysInside(path))) return false;
    // Follows the link, so that size, times and attributes are those of its target; a dangling
    // link fails here. The caller's data is still untouched at this point.
    if (stat(path.c_str(), &st) != 0) return false;
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = AttributesOf(st, name);
    data->ftCreationTime = ToFileTime(st.st_mtim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    std::u16string w = plat::Utf8ToWide(name);
    // Cuts long names to leave room for the terminator: with MAX_PATH at 260, at most 259 units
    // are copied.
    size_t n = w.size() < MAX_PATH - 1 ? w.size() : MAX_PATH - 1;
    std::memcpy(data->cFileName, w.data(), n * sizeof(WCHAR));
    data->cFileName[n] = 0;
    return true;
}

bool NextEntry(FindObject& f, LPWIN32_FIND_DATAW data)
{
    while (f.next < f.names.size())
        if (Fill(f.dir, f.names[f.next++], data)) return true;
    return false;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::u16string> parts;
    if (!plat::SplitDevicePath(pattern, &parts, true)) return INVALID_HANDLE_VALUE;
    // Without a last part there is no pattern, and parts.size() - 1 below would wrap around.
    if (parts.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    // All parts but the last name the directory; the last is the pattern. For "\Docs\*.txt" only
    // "Docs" is resolved.
    if (!plat::ResolveParts(parts, parts.size() - 1, &find->dir)) return INVALID_HANDLE_VALUE;
    const std::u16string& last = parts.back();
    DIR* d = opendir(find->dir.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (MatchNoCase(last.c_str(), plat::Utf8ToWide(e->d_name).c_str())) find->names.emplace_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order; sorting by bytes makes results repeatable.
    std::sort(find->names.begin(), find->names.end());
    // The first entry is filled before a handle exists, so a search that finds nothing leaves no
    // handle to close.
    if (!NextEntry(*find, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return plat::RegisterHandle(find);
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data)
{
    auto f = plat::LookupHandleAs<FindObject>(h);
    // A bad handle is reported ahead of a null data pointer. Once the names run out, each further
    // call fails with ERROR_NO_MORE_FILES, and the handle stays open until FindClose.
    if (!f || !data) {
        SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!NextEntry(*f, data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE h)
{
    // The lookup by type keeps a file handle passed by mistake from being unregistered here.
    if (!plat::LookupHandleAs<FindObject>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    plat::UnregisterHandle(h);
    return TRUE;
}
