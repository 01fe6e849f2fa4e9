// Test support for the record files: records built byte by byte from their field tables,
// host-side file access and the change counters.
#pragma once

#include <windows.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "QorRegistry.h"
#include "RecordFile.h"

namespace records_testing {

using Bytes = std::vector<uint8_t>;

// A record of n zero bytes with fields written little-endian at their offsets.
class RecordBytes {
public:
    explicit RecordBytes(size_t n) : bytes_(n, 0) {}
    RecordBytes& U32(size_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    RecordBytes& Text(size_t offset, std::u16string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            bytes_.at(offset + 2 * i) = static_cast<uint8_t>(text[i] & 0xFF);
            bytes_.at(offset + 2 * i + 1) = static_cast<uint8_t>(text[i] >> 8);
        }
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// BlockEntry: kind @0, text @4 (256 characters), oid @516; 520 bytes.
inline Bytes BlockRecord(uint32_t kind, std::u16string_view text, uint32_t oid)
{
    return RecordBytes(520).U32(0, kind).Text(4, text).U32(516, oid).bytes();
}

// CallOption: kind @0, text @4, oid @516, from hour @520, to hour @524; 528 bytes.
inline Bytes CallOptionRecord(uint32_t kind, std::u16string_view text, uint32_t oid, uint32_t from, uint32_t to)
{
    return RecordBytes(528).U32(0, kind).Text(4, text).U32(516, oid).U32(520, from).U32(524, to).bytes();
}

// RingtoneRule: kind @0, ring type @4, oid @8, name @12 (256), sound path @524 (260),
// sound display name @1044 (260), sound type @1564; 1568 bytes.
inline Bytes RingtoneRecord(uint32_t kind, uint32_t ring_type, uint32_t oid, std::u16string_view name,
                            std::u16string_view path, std::u16string_view display, uint32_t sound_type)
{
    return RecordBytes(1568)
        .U32(0, kind)
        .U32(4, ring_type)
        .U32(8, oid)
        .Text(12, name)
        .Text(524, path)
        .Text(1044, display)
        .U32(1564, sound_type)
        .bytes();
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bool HostFileExists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

inline Bytes ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The change counter's value, or -1 when it is missing.
inline long long Counter(LPCWSTR name)
{
    DWORD v = 0xDEADBEEF;
    if (QorRegGetDword(DORVANE_REG_KEY, name, &v) != S_OK) return -1;
    return v;
}

inline void SetCounter(LPCWSTR name, DWORD v) { QorRegSetDword(DORVANE_REG_KEY, name, v); }

// Makes every write that would grow a file beyond the limit fail, for the scope's lifetime.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    sighandler_t old_handler_ = SIG_DFL;
};

// Makes the file at a host path one that is there but cannot be opened, for the scope's
// lifetime: a folder takes its place, and the file comes back afterwards as it was.
class ScopedUnreadable {
public:
    explicit ScopedUnreadable(const std::string& path) : path_(path), away_(path + ".away")
    {
        std::error_code ec;
        had_file_ = std::filesystem::exists(path_, ec);
        if (had_file_) std::filesystem::rename(path_, away_, ec);
        std::filesystem::create_directory(path_, ec);
    }
    ~ScopedUnreadable()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (had_file_) std::filesystem::rename(away_, path_, ec);
    }
    ScopedUnreadable(const ScopedUnreadable&) = delete;
    ScopedUnreadable& operator=(const ScopedUnreadable&) = delete;

private:
    std::string path_, away_;
    bool had_file_ = false;
};

}  // namespace records_testing
