// Second process for the registry tests. The device directory comes from $DORVANE_DEVICE.
//   registry_test_child get KEY VALUE          prints the REG_SZ or REG_DWORD value
//   registry_test_child set KEY VALUE TEXT     writes a REG_SZ value under HKCU
//   registry_test_child delete KEY VALUE       deletes a value under HKCU
//   registry_test_child deletekey KEY          deletes a key (without subkeys) under HKCU
//   registry_test_child many PREFIX COUNT      writes COUNT DWORD values PREFIX0.. under HKCU "Many"
//   registry_test_child burst                  rewrites "Burst" values for ever, one line per round
//   registry_test_child commits KEY            writes values C0, C1... under HKCU KEY (and every tenth
//                                              a subkey S<n>) for ever, never flushing or
//                                              closing; prints n once the write of Cn returned
//   registry_test_child setunder KEY SUB VALUE TEXT
//                                              writes a REG_SZ value under HKCU KEY\SUB through
//                                              a handle of KEY
//   registry_test_child die-before-commit KEY VALUE TEXT
//   registry_test_child die-after-commit KEY VALUE TEXT
//                                              as set, but the process dies (exit status 3) as
//                                              its commit begins, or as soon as it is made
//   registry_test_child pause-then-die KEY VALUE TEXT
//                                              as die-after-commit, but as its commit begins it
//                                              prints "committing" and waits for a line
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sqlite3.h>

#include <mutex>

#include "burst_record.h"
#include "registry_store.h"
#include "winreg.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int Get(const std::string& key, const std::string& value)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    BYTE data[512];
    DWORD size = sizeof(data), type = 0;
    LONG rc = RegQueryValueExW(k, Wide(value).c_str(), nullptr, &type, data, &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return 1;
    if (type == REG_DWORD) {
        DWORD v;
        std::memcpy(&v, data, 4);
        std::printf("%u\n", v);
    } else {
        std::string out;
        for (DWORD i = 0; i + 1 < size; i += 2) {
            char16_t c = char16_t(data[i] | (data[i + 1] << 8));
            if (!c) break;
            out += char(c);
        }
        std::printf("%s\n", out.c_str());
    }
    return 0;
}

int Set(const std::string& key, const std::string& value, const std::string& text)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr)) return 1;
    std::u16string t = Wide(text);
    LONG rc = RegSetValueExW(k, Wide(value).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                             DWORD((t.size() + 1) * 2));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? 0 : 1;
}

int SetUnder(const std::string& key, const std::string& sub, const std::string& value, const std::string& text)
{
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_WRITE, &parent) != ERROR_SUCCESS) return 1;
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(parent, Wide(sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    RegCloseKey(parent);
    if (rc != ERROR_SUCCESS) return 1;
    std::u16string t = Wide(text);
    rc = RegSetValueExW(k, Wide(value).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                        DWORD((t.size() + 1) * 2));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? 0 : 1;
}

// A write that dies around its commit: before SQLite makes it, or right after, before the
// registry's own steps that follow a commit (having waited, as the commit began, for a line).
enum class Death {
    kBeforeCommit,
    kAfterCommit,
    kAfterAPause
};

int DieAroundCommit(Death death, const std::string& key, const std::string& value, const std::string& text)
{
    {
        std::lock_guard<std::recursive_mutex> lock(plat::registry::StoreMutex());
        sqlite3* db = plat::registry::Db(nullptr);
        if (!db) return 1;
        if (death == Death::kBeforeCommit) {
            sqlite3_commit_hook(
                db, [](void*) -> int { _exit(3); }, nullptr);
        } else {
            sqlite3_wal_hook(
                db, [](void*, sqlite3*, const char*, int) -> int { _exit(3); }, nullptr);
        }
        if (death == Death::kAfterAPause) {
            sqlite3_commit_hook(
                db,
                [](void*) -> int {
                    std::printf("committing\n");
                    std::fflush(stdout);
                    char line[16];
                    if (!std::fgets(line, sizeof line, stdin)) _exit(4);
                    return 0;
                },
                nullptr);
        }
    }
    Set(key, value, text);
    return 1;  // the hook was never reached
}

int Delete(const std::string& key, const std::string& value)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return 1;
    LONG rc = RegDeleteValueW(k, Wide(value).c_str());
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? 0 : 1;
}

int Many(const std::string& prefix, int count)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Many", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr)) return 1;
    for (int i = 0; i < count; ++i) {
        DWORD v = DWORD(i);
        std::u16string name = Wide(prefix + std::to_string(i));
        if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS)
            return 1;
    }
    RegCloseKey(k);
    return 0;
}

int Burst()
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Burst", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr)) return 1;
    for (unsigned round = 1;; ++round) {
        for (int i = 0; i < burst::kValues; ++i) {
            std::vector<BYTE> record = burst::Record(round, i);
            std::u16string name = Wide(burst::Name(i));
            if (RegSetValueExW(k, name.c_str(), 0, REG_BINARY, record.data(), DWORD(record.size()))) return 1;
        }
        std::printf("%u\n", round);
        std::fflush(stdout);
    }
}

int Commits(const std::string& key)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr)) return 1;
    for (DWORD n = 0;; ++n) {
        if (n % 10 == 0) {
            HKEY sub = nullptr;
            if (RegCreateKeyExW(k, Wide("S" + std::to_string(n)).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &sub,
                                nullptr))
                return 1;
        }
        if (RegSetValueExW(k, Wide("C" + std::to_string(n)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n),
                           4))
            return 1;
        std::printf("%u\n", n);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "get" && argc == 4) return Get(argv[2], argv[3]);
    if (cmd == "set" && argc == 5) return Set(argv[2], argv[3], argv[4]);
    if (cmd == "setunder" && argc == 6) return SetUnder(argv[2], argv[3], argv[4], argv[5]);
    if (cmd == "die-before-commit" && argc == 5)
        return DieAroundCommit(Death::kBeforeCommit, argv[2], argv[3], argv[4]);
    if (cmd == "die-after-commit" && argc == 5) return DieAroundCommit(Death::kAfterCommit, argv[2], argv[3], argv[4]);
    if (cmd == "pause-then-die" && argc == 5) return DieAroundCommit(Death::kAfterAPause, argv[2], argv[3], argv[4]);
    if (cmd == "delete" && argc == 4) return Delete(argv[2], argv[3]);
    if (cmd == "deletekey" && argc == 3) return RegDeleteKeyW(HKEY_CURRENT_USER, Wide(argv[2]).c_str()) ? 1 : 0;
    if (cmd == "many" && argc == 4) return Many(argv[2], std::atoi(argv[3]));
    if (cmd == "burst") return Burst();
    if (cmd == "commits" && argc == 3) return Commits(argv[2]);
    std::fprintf(
        stderr,
        "usage: registry_test_child "
        "get|set|setunder|die-before-commit|die-after-commit|pause-then-die|delete|deletekey|many|burst|commits ...\n");
    return 2;
}
