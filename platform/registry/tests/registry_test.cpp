/*
 * Runs the registry calls, from key creation and value reads to status and corruption reports,
 * against a store kept in registry.db inside a device folder. The fixture gives a test its own
 * temporary device and small helpers that create keys, set values and read them back through a
 * handle or by path. Tests about several processes start a child program, either waiting for its
 * end or talking to it over pipes, and compare what each side sees. Where the content of the file
 * matters, the process first drops its connection, so that the next call has to open the database
 * again.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <atomic>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>

#include "burst_record.h"
#include "plat/device.h"
#include "plat/registry.h"
#include "temp_device.h"
#include "winreg.h"

namespace {

// Widens byte by byte without decoding, so it is right only for ASCII: a two-byte UTF-8 letter
// would come out as two characters.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Runs the child program with arguments; returns its exit code and its output.
int RunChild(const std::vector<std::string>& args, std::string* out = nullptr)
{
    // The command goes through the shell, so each argument is put in single quotes to keep spaces
    // and backslashes as they are. An argument must not itself contain a single quote, which would
    // end the quoting.
    std::string cmd = REGISTRY_TEST_CHILD;
    for (const auto& a : args) cmd += " '" + a + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) text.append(buf, n);
    // The loop above reads to the end of the output first, so a talkative child cannot block on a
    // full pipe. pclose then waits for the child, so its work is finished when this function
    // returns.
    int status = pclose(p);
    if (out) *out = text;
    // A child killed by a signal has no exit code and gives -1, the same as a failed popen; a
    // comparison with 0 catches both.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the child program with arguments, its output on *out (and its input from *in when
// given); its process id, -1 on failure.
pid_t StartWriter(const std::vector<std::string>& args, FILE** out, FILE** in = nullptr)
{
    // pipefd carries the child's output to the test and inputfd the test's lines to the child; in
    // each pair, index 0 is the reading end and index 1 the writing end.
    int pipefd[2], inputfd[2] = {-1, -1};
    if (pipe(pipefd) != 0) return -1;
    if (in && pipe(inputfd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        if (in) {
            dup2(inputfd[0], 0);
            // The child's copy of the writing end has to go, or the child would hold its own input
            // open and never see its end.
            close(inputfd[1]);
        }
        // execv wants a char* array closed by a null pointer. The strings in args stay alive until
        // the exec replaces the process, so pointing into them is enough.
        std::vector<char*> argv{const_cast<char*>(REGISTRY_TEST_CHILD)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(REGISTRY_TEST_CHILD, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise be run and flushed twice.
        _exit(127);
    }
    // With the parent's copy closed, the child holds the writing end, so fgets on *out reports the
    // end once the child is dead. Loops that read what a killed child left behind depend on this.
    close(pipefd[1]);
    *out = fdopen(pipefd[0], "r");
    if (in) {
        close(inputfd[0]);
        *in = fdopen(inputfd[1], "w");
    }
    return pid;
}

// GoogleTest builds a new fixture object for each test, so device_ is made before the test body
// and destroyed after it, and keys made by one test do not show up in the next.
class RegistryTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device_;

    // Opens the key when it exists and otherwise makes it, with missing parents along the path.
    // The caller owns the handle and closes it. A failure is recorded with EXPECT, since ASSERT
    // cannot be used in a function that returns a value, and the test goes on with whatever k
    // holds.
    HKEY Create(HKEY root, const std::u16string& path)
    {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
        return k;
    }
    // A failed ASSERT in a helper leaves the helper but not the test that called it; the failure
    // is recorded and the test runs on.
    void SetDword(HKEY k, const std::u16string& name, DWORD v)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    }
    void SetText(HKEY k, const std::u16string& name, const std::u16string& text)
    {
        // The size is in bytes and includes the terminator: "first" gives (5 + 1) * 2 = 12.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                DWORD((text.size() + 1) * 2)));
    }
    // A text value through an open key, with RegQueryValueExW's answer.
    LONG TextOf(HKEY k, const std::u16string& name, std::u16string* text)
    {
        // Zeroed, so that *text becomes a terminated string even when the call writes nothing.
        // Texts read this way must fit in 31 characters and the terminator.
        WCHAR buffer[32] = {};
        DWORD size = sizeof(buffer);
        const LONG rc = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        *text = buffer;
        return rc;
    }
    // A text value by its path below HKEY_CURRENT_USER, "(none)" when there is none; read as
    // value alone and with the sequence number, which must agree.
    std::u16string TextByPath(const std::u16string& path, const std::u16string& name)
    {
        plat::RegistryValue value, sequenced;
        uint64_t sequence = 0;
        // A missing value is no error for this call: it answers ERROR_SUCCESS and says so through
        // present. That differs from RegQueryValueExW, which answers ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(ERROR_SUCCESS, plat::ReadRegistryValue(HKEY_CURRENT_USER, path, name, &value, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, plat::ReadRegistryValue(HKEY_CURRENT_USER, path, name, &sequenced, &sequence));
        EXPECT_EQ(value.present, sequenced.present);
        EXPECT_TRUE(value.data == sequenced.data);
        // The bytes are read up to a zero character, so this suits text values stored with their
        // terminator, as SetText stores them.
        return value.present ? std::u16string(reinterpret_cast<const char16_t*>(value.data.data())) : u"(none)";
    }
    // Drops this process's connection so that the next call opens registry.db afresh.
    void Reopen() { plat::SetDeviceDir(device_.dir()); }

    // Asks for index 0, 1, 2 and so on until ERROR_NO_MORE_ITEMS, so the result keeps the store's
    // own order, which tests compare directly.
    std::vector<std::u16string> SubKeys(HKEY k)
    {
        std::vector<std::u16string> names;
        WCHAR name[261];
        for (DWORD i = 0;; ++i) {
            // Set again on each pass, because the call replaces the buffer's capacity with the
            // length of the name it found. That length leaves out the terminator, as the
            // construction from name and cch below needs.
            DWORD cch = 261;
            LONG rc = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(ERROR_SUCCESS, rc);
            // Any other error would come back for each further index as well, so the loop has to
            // stop here or it might never end.
            if (rc != ERROR_SUCCESS) break;
            names.emplace_back(name, cch);
        }
        return names;
    }
    // Works like SubKeys but over value names; type and data are not asked for, so the size of a
    // value cannot make the call fail.
    std::vector<std::u16string> Values(HKEY k)
    {
        std::vector<std::u16string> names;
        WCHAR name[256];
        for (DWORD i = 0;; ++i) {
            DWORD cch = 256;
            LONG rc = RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(ERROR_SUCCESS, rc);
            if (rc != ERROR_SUCCESS) break;
            names.emplace_back(name, cch);
        }
        return names;
    }
};

TEST_F(RegistryTest, ValuesKeepTypeAndBytes)
{
    const std::u16string sz = u"Quillmark";
    // In UTF-16 little-endian this is "a", then "bc", then the empty string that closes the list:
    // 12 bytes, with zeros in the middle that must not cut it short.
    const BYTE multi[] = {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0};
    const BYTE binary[] = {0, 1, 2, 0xFF, 0, 0x80, 7, 9, 0, 0, 0, 0, 1, 2, 3, 4};
    const DWORD dword = 0xDEADBEEF;
    // The cases include an empty value with a null data pointer and the key's unnamed value, whose
    // text "default" takes (7 + 1) * 2 = 16 bytes with its terminator.
    struct Case {
        const char16_t* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    } cases[] = {
        {u"Text", REG_SZ, reinterpret_cast<const BYTE*>(sz.c_str()), DWORD((sz.size() + 1) * 2)},
        {u"Number", REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4},
        {u"Blob", REG_BINARY, binary, sizeof(binary)},
        {u"Empty", REG_BINARY, nullptr, 0},
        {u"List", REG_MULTI_SZ, multi, sizeof(multi)},
        {u"", REG_SZ, reinterpret_cast<const BYTE*>(u"default"), 16},
    };
    HKEY k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane");
    for (const auto& c : cases) ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, c.name, 0, c.type, c.data, c.size));
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(k));
    // Without this, the reads below could be answered from what the process still holds and would
    // prove nothing about the file.
    Reopen();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", 0, KEY_READ, &k));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        BYTE buf[64];
        // The fill makes a stray write visible in the last check of the loop. The largest value
        // here is "Quillmark" with 20 bytes, so buf[c.size] stays inside the 64.
        std::memset(buf, 0xCC, sizeof(buf));
        DWORD type = 99, size = sizeof(buf);
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, c.name, nullptr, &type, buf, &size));
        EXPECT_EQ(c.type, type);
        ASSERT_EQ(c.size, size);
        // The empty case has a null data pointer, which memcmp must not be given even for a length
        // of 0.
        if (c.size) {
            EXPECT_EQ(0, std::memcmp(buf, c.data, c.size));
        }
        EXPECT_EQ(0xCC, buf[c.size]);  // nothing written past the value
    }
    RegCloseKey(k);
}

TEST_F(RegistryTest, QuerySizeRules)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Sizes");
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Eight", 0, REG_BINARY, eight, 8));

    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Eight", nullptr, &type, nullptr, &size));  // size only
    EXPECT_EQ(8u, size);
    EXPECT_EQ(DWORD(REG_BINARY), type);

    BYTE buf[8] = {};
    // The size goes in as the capacity, 4, and comes back as the 8 bytes needed, so a caller can
    // allocate and ask again.
    size = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(k, u"Eight", nullptr, nullptr, buf, &size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(0, buf[0]);  // nothing copied into a buffer that is too small

    size = 8;  // exact fit
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Eight", nullptr, nullptr, buf, &size));
    EXPECT_EQ(0, std::memcmp(buf, eight, 8));

    size = 8;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, u"Missing", nullptr, nullptr, buf, &size));
    // A data buffer without a size is refused, since the call could not know how far it may write.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(k, u"Eight", nullptr, nullptr, buf, nullptr));
    // A REG_DWORD must be given with 4 bytes; the 2 passed here are refused and not padded.
    DWORD three = 3;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(k, u"Short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&three), 2));

    // Deleting is not repeatable without notice: the second call reports that the value is gone,
    // and so does a query.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, u"Eight"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(k, u"Eight"));
    size = 8;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, u"Eight", nullptr, nullptr, buf, &size));
    RegCloseKey(k);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirSpelling)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Quillmark\\\u00C4pfel");
    SetDword(k, u"Blocklistchanged", 7);
    // The last letter lies outside Latin-1, so folding that covered just ASCII or Latin-1 would
    // fail the third case below.
    SetDword(k, u"\u00D6L\u0104", 1);
    RegCloseKey(k);

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\QUILLMARK\\\u00E4PFEL", 0, KEY_READ, &k));
    struct Case {
        const char16_t* name;
        DWORD expect;
    } cases[] = {{u"BLOCKLISTCHANGED", 7}, {u"blocklistchanged", 7}, {u"\u00F6l\u0105", 1}};
    for (const auto& c : cases) {
        DWORD v = 0, size = 4;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
        EXPECT_EQ(c.expect, v);
    }
    // Rewriting under another spelling changes the one value and keeps its first spelling.
    SetDword(k, u"BlockListChanged", 8);
    EXPECT_EQ((std::vector<std::u16string>{u"Blocklistchanged", u"\u00D6L\u0104"}), Values(k));
    RegCloseKey(k);

    // Creating an existing key under another spelling opens that key, and its child is still
    // listed with the spelling it was first made with.
    HKEY parent = Create(HKEY_CURRENT_USER, u"software\\quillmark");
    EXPECT_EQ(std::vector<std::u16string>{u"\u00C4pfel"}, SubKeys(parent));
    RegCloseKey(parent);
    // Different letters stay different names.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quillmark\\Apfel", 0, KEY_READ, &k));
}

// A key's path as the store and the change reports name it: folded, without empty parts.
TEST(RegistryNames, KeyPathsFoldAndLoseTheirEmptyParts)
{
    // Leading, doubled and trailing backslashes leave empty parts, which are dropped: the second
    // path has just two real parts and folds to two. A lone backslash therefore equals the empty
    // path. The function works on the text alone, so no device is needed.
    const struct {
        const char16_t* path;
        const char16_t* fold;
    } cases[] = {
        {u"System\\State\\Phone", u"system\\state\\phone"},
        {u"\\\\Software\\\\\u00C4pfel\\", u"software\\\u00E4pfel"},
        {u"\\", u""},
        {u"", u""},
        {u"\u0416", u"\u0436"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::u16string(c.fold), plat::FoldKeyPath(c.path));
}

// The same path is made under both roots, but the value is written under one; finding it through
// the other would mean the roots share keys.
TEST_F(RegistryTest, HivesAreSeparate)
{
    HKEY user = Create(HKEY_CURRENT_USER, u"System\\State\\Phone");
    HKEY machine = Create(HKEY_LOCAL_MACHINE, u"System\\State\\Phone");
    SetDword(user, u"Missed Call Count", 3);
    DWORD v = 0, size = 4;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExW(machine, u"Missed Call Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    RegCloseKey(user);
    RegCloseKey(machine);
}

TEST_F(RegistryTest, EnumerationOrderIsCreationOrderAndSurvivesReopen)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal");
    // The names are deliberately out of alphabetical order, so a listing sorted by name would fail
    // the comparisons below.
    for (const char16_t* name : {u"c5", u"c1", u"cA", u"c3"}) SetDword(k, name, 1);
    for (const char16_t* name : {u"Zeta", u"Alpha", u"Mid"}) RegCloseKey(Create(k, name));
    SetDword(k, u"c1", 2);  // a rewrite keeps its place
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, u"c5"));
    SetDword(k, u"c5", 3);  // deleted and written again: now last
    // Traced: c5, c1, cA, c3 are written; rewriting c1 moves nothing; deleting c5 leaves c1, cA,
    // c3; writing it again puts it at the end.
    const std::vector<std::u16string> values = {u"c1", u"cA", u"c3", u"c5"};
    const std::vector<std::u16string> keys = {u"Zeta", u"Alpha", u"Mid"};
    EXPECT_EQ(values, Values(k));
    EXPECT_EQ(keys, SubKeys(k));
    RegCloseKey(k);

    // The same two lists must come back from the file, so the order has to be stored there and not
    // just kept in the process.
    Reopen();
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Favs\\Personal", 0, KEY_READ, &k));
    EXPECT_EQ(values, Values(k));
    EXPECT_EQ(keys, SubKeys(k));

    // A name buffer one character short answers ERROR_MORE_DATA; data too big likewise.
    WCHAR name[4];
    // The first key is "Zeta", which needs 4 characters and a terminator, so a capacity of 4 is
    // too small and 5 fits. On success the count comes back as 4, without the terminator.
    DWORD cch = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = 5;
    WCHAR name5[5];
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(k, 0, name5, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(4u, cch);
    // Here the name "c1" fits, but its REG_DWORD needs 4 bytes and 2 are offered. The call fails
    // because of the data and reports the 4 in cb.
    BYTE data[2];
    DWORD cb = 2, type = 0;
    cch = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(k, 0, name, &cch, nullptr, &type, data, &cb));
    EXPECT_EQ(4u, cb);
    RegCloseKey(k);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndOpenHandlesSeeTheDeletion)
{
    HKEY tone = Create(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo");
    RegCloseKey(Create(tone, u"Inner"));
    SetDword(tone, u"Category", 1);
    // A key that still has a subkey cannot be deleted, so a tree has to be removed from its
    // innermost keys outwards. Values are no obstacle: Category is still there when the later
    // delete succeeds.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(tone, u"Inner"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo"));

    // tone was opened before the deletion and is still a valid handle, so calls through it answer
    // ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE. It still has to be closed, and closing
    // succeeds.
    DWORD v = 0, size = 4;
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegQueryValueExW(tone, u"Category", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(tone, u"Category", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(tone));

    // The values went with the key: a new key of that name starts empty.
    tone = Create(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingToneKuvo");
    EXPECT_TRUE(Values(tone).empty());
    RegCloseKey(tone);
}

TEST_F(RegistryTest, BadHandlesAndArguments)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Handles");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(k));
    // A second close is reported as a bad handle, so handles have to be checked against those
    // currently open.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(k));
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    DWORD v = 1, size = 4;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(bogus, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegQueryValueExW(nullptr, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, u"Handles", 0, KEY_READ, nullptr));
    // k still holds the handle closed above; a failed open must overwrite it with null, so that a
    // caller who ignores the answer does not go on with an old handle.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"No\\Such\\Key", 0, KEY_READ, &k));
    EXPECT_EQ(nullptr, k);
    // One path part of 300 characters is over the limit for a key name and is refused as a bad
    // argument, not shortened.
    std::u16string longName(300, u'x');
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
    // A handle from before a device switch does not reach into the new device.
    k = Create(HKEY_CURRENT_USER, u"Handles");
    // Making a second TempDevice switches the process to another device. The old handle can no
    // longer write, but it can still be closed, so callers need no special case when they clean
    // up.
    plat::testing::TempDevice other;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
}

TEST_F(RegistryTest, ValueWrittenByOneProcessIsReadByAnother)
{
    // The key does not exist yet, so the child's "set" also creates it. The parent then reads it
    // with other capitals in both the path and the name.
    ASSERT_EQ(0, RunChild({"set", "SOFTWARE\\Quillmark\\Dorvane", "Greeting", "from the child"}));
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\quillmark\\dorvane", 0, KEY_READ, &k));
    WCHAR text[64];
    DWORD size = sizeof(text);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"GREETING", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size));
    EXPECT_EQ(u"from the child", std::u16string(text));
    RegCloseKey(k);

    k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane");
    SetDword(k, u"Blocklistchanged", 15);
    ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(k));
    std::string out;
    EXPECT_EQ(0, RunChild({"get", "SOFTWARE\\QUILLMARK\\Dorvane", "blocklistCHANGED"}, &out));
    // The child prints a REG_DWORD as a decimal number and a line end, so the text compared
    // includes the newline.
    EXPECT_EQ("15\n", out);
    RegCloseKey(k);
}

// What this process reads again after another process changed it: through an open key and by
// path, each read once before the change (so that anything kept from it would show).
TEST_F(RegistryTest, AValueReadAgainShowsWhatAnotherProcessDidToItMeanwhile)
{
    struct Case {
        const char* name;
        const char* before;               // the value "V" under HKCU "Watched\\Inner" at first
        std::vector<std::string> change;  // of the child
        LONG by_handle;                   // RegQueryValueExW's answer afterwards
        const char* text;                 // the value afterwards, when there is one
    };
    // In the "made" case the first reads find nothing, so an absence that this process remembers
    // has to be given up just like an old text.
    const Case cases[] = {
        {"rewritten", "before", {"set", "Watched\\Inner", "V", "after"}, ERROR_SUCCESS, "after"},
        {"made", nullptr, {"set", "Watched\\Inner", "V", "new"}, ERROR_SUCCESS, "new"},
        {"deleted", "before", {"delete", "Watched\\Inner", "V"}, ERROR_FILE_NOT_FOUND, nullptr},
        {"key deleted", "before", {"deletekey", "Watched\\Inner"}, ERROR_KEY_DELETED, nullptr},
        // The key named otherwise by the writer is the same key.
        {"rewritten in capitals", "before", {"set", "WATCHED\\INNER", "V", "after"}, ERROR_SUCCESS, "after"},
        {"rewritten by a path with empty parts",
         "before",
         {"set", "\\Watched\\\\Inner\\", "V", "after"},
         ERROR_SUCCESS,
         "after"},
        {"rewritten through its parent's key",
         "before",
         {"setunder", "watched", "inner", "V", "after"},
         ERROR_SUCCESS,
         "after"},
    };
    HKEY other = Create(HKEY_CURRENT_USER, u"Elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY k = Create(HKEY_CURRENT_USER, u"Watched\\Inner");
        // The same marker that TextByPath returns for a missing value, so both situations can be
        // compared with one line.
        const std::u16string before = c.before ? W(c.before) : u"(none)";
        if (c.before) SetText(k, u"V", before);
        std::u16string text;
        // The value is written as "V" under "Watched\\Inner" but read here as "v", and by path
        // with other capitals, so anything remembered has to be found whatever the spelling.
        ASSERT_EQ(c.before ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, TextOf(k, u"v", &text));
        if (c.before) {
            EXPECT_EQ(before, text);
        }
        EXPECT_EQ(before, TextByPath(u"watched\\INNER", u"V"));
        // A commit of another key in between leaves what was read of this one standing.
        SetDword(other, u"Count", 1);
        ASSERT_EQ(c.before ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, TextOf(k, u"v", &text));
        EXPECT_EQ(before, TextByPath(u"watched\\INNER", u"V"));

        // RunChild returns after the child has ended, so its change is committed before the next
        // read and the old value is no longer an acceptable answer.
        ASSERT_EQ(0, RunChild(c.change));
        EXPECT_EQ(c.by_handle, TextOf(k, u"v", &text));
        if (c.text) {
            EXPECT_EQ(W(c.text), text);
        }
        EXPECT_EQ(c.text ? W(c.text) : u"(none)", TextByPath(u"watched\\INNER", u"V"));
        RegCloseKey(k);
        // The answer is not checked, because in the "key deleted" case the key is already gone.
        // The call makes the next case start without a leftover value.
        RegDeleteKeyW(HKEY_CURRENT_USER, u"Watched\\Inner");
    }
    RegCloseKey(other);
}

// A writer that dies as its commit begins leaves the value as it was; one that dies right after
// its commit, before its registry call has returned, leaves a value that every later read here
// shows, though this process had read the old one just before, or while the commit was being
// made.
TEST_F(RegistryTest, AWriterThatDiesAroundItsCommitLeavesNoReadOfTheOldValue)
{
    struct Case {
        const char* name;
        const char* how;    // the child's command
        const char* after;  // the value afterwards
    };
    // The three cases place the death before the commit, after it, and after it with a read by
    // this process in between.
    const Case cases[] = {
        {"before its commit", "die-before-commit", "before"},
        {"after its commit", "die-after-commit", "after"},
        {"after its commit, read meanwhile", "pause-then-die", "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY k = Create(HKEY_CURRENT_USER, u"Watched\\Inner");
        SetText(k, u"V", u"before");
        std::u16string text;
        ASSERT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
        ASSERT_EQ(u"before", text);
        ASSERT_EQ(u"before", TextByPath(u"Watched\\Inner", u"V"));

        FILE* out = nullptr;
        FILE* in = nullptr;
        const pid_t pid = StartWriter({c.how, "Watched\\Inner", "V", "after"}, &out, &in);
        ASSERT_GT(pid, 0);
        char line[32];
        // In this case the child prints "committing" and then waits for a line from the test,
        // which holds its commit open while the reads below are made.
        if (std::string(c.how) == "pause-then-die") {
            // Its commit has begun and is not made yet: the value read now is the old one.
            ASSERT_TRUE(std::fgets(line, sizeof line, out));
            ASSERT_STREQ("committing\n", line);
            EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
            EXPECT_EQ(u"before", text);
            EXPECT_EQ(u"before", TextByPath(u"Watched\\Inner", u"V"));
            std::fputs("go\n", in);
            // The line sits in the stdio buffer until it is flushed; without this the child would
            // go on waiting and the waitpid below would never return.
            std::fflush(in);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        std::fclose(out);
        std::fclose(in);
        ASSERT_TRUE(WIFEXITED(status));
        // The child ends with 3 when it stops at the chosen point. Another code, such as 127 after
        // a failed execv, would mean the case was never really tested.
        ASSERT_EQ(3, WEXITSTATUS(status));
        const std::u16string after = W(c.after);
        // Read twice, because the first read may refresh what the process keeps; the second shows
        // that whatever was kept is right too.
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
            EXPECT_EQ(after, text) << "read " << read;
            EXPECT_EQ(after, TextByPath(u"Watched\\Inner", u"V")) << "read " << read;
        }
        // The key's next writers, this process and another, are read as they wrote.
        SetText(k, u"W", u"beside");
        EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
        EXPECT_EQ(after, text);
        EXPECT_EQ(after, TextByPath(u"Watched\\Inner", u"V"));
        ASSERT_EQ(0, RunChild({"set", "Watched\\Inner", "V", "last"}));
        EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
        EXPECT_EQ(u"last", text);
        EXPECT_EQ(u"last", TextByPath(u"Watched\\Inner", u"V"));
        RegCloseKey(k);
        // Checked here, unlike a mere clean-up: the key must still exist, and the next case has to
        // start without the values V and W.
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"Watched\\Inner"));
    }
}

// Another process commits value after value without pause while this one reads: every value it
// said it wrote is found at the next read, also one that this process had just read as missing.
TEST_F(RegistryTest, ReadsBetweenAnotherProcesssCommitsMissNoneOfThem)
{
    FILE* in = nullptr;
    const pid_t pid = StartWriter({"commits", "Racing"}, &in);
    ASSERT_GT(pid, 0);
    HKEY k = nullptr;
    char line[32];
    // Waiting for the child's first line makes sure that it has written something, so the key
    // "Racing" exists when it is opened below.
    ASSERT_TRUE(std::fgets(line, sizeof(line), in));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Racing", 0, KEY_READ, &k));
    for (long n = 1; n <= 300; ++n) {
        const std::u16string name = W("C" + std::to_string(n));
        // The start value is outside 1 to 300, so a call that reports success without filling v
        // would fail the comparison further down.
        DWORD v = ~0u, size = 4;
        // Before or after the child wrote it: either is right here, and may be kept.
        const LONG early = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        ASSERT_TRUE(early == ERROR_SUCCESS || early == ERROR_FILE_NOT_FOUND) << early;
        plat::RegistryValue value;
        ASSERT_EQ(ERROR_SUCCESS, plat::ReadRegistryValue(HKEY_CURRENT_USER, u"Racing", name, &value, nullptr));
        // Starting from -1 makes the loop take at least one line in each round, up to the one that
        // reports value n. From then on value n is known to be committed, and a missing answer is
        // an error.
        long written = -1;
        while (written < n && std::fgets(line, sizeof(line), in)) written = std::atol(line);
        ASSERT_GE(written, n);
        // The early query may have changed size, so the capacity is set again.
        size = 4;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size))
            << "value " << n << " was written but is not read";
        EXPECT_EQ(DWORD(n), v);
        ASSERT_EQ(ERROR_SUCCESS, plat::ReadRegistryValue(HKEY_CURRENT_USER, u"Racing", name, &value, nullptr));
        ASSERT_TRUE(value.present) << "value " << n << " was written but is not read by path";
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::fclose(in);
    RegCloseKey(k);
}

// A flush must not cost this process its locks on the database: other processes would then
// take it for gone, remove the WAL file at their close, and miss every later write of ours.
TEST_F(RegistryTest, WritesAfterAFlushStayVisibleToProcessesThatCameAndWent)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane");
    // One round would not be enough: the child has to open and close the database first, and the
    // write of the following round is the one that could get lost.
    for (DWORD round = 1; round <= 3; ++round) {
        SetDword(k, u"Round", round);
        ASSERT_EQ(ERROR_SUCCESS, RegFlushKey(k));
        ASSERT_EQ(0, RunChild({"set", "SOFTWARE\\Quillmark\\Dorvane", "Visitor", "came and went"}));
        std::string out;
        EXPECT_EQ(0, RunChild({"get", "SOFTWARE\\Quillmark\\Dorvane", "Round"}, &out));
        EXPECT_EQ(std::to_string(round) + "\n", out) << "round " << round;
    }
    RegCloseKey(k);
}

TEST_F(RegistryTest, SeveralProcessesWriteAtOnce)
{
    std::vector<FILE*> children;
    for (const char* prefix : {"a", "b", "c"}) {
        // popen returns at once, so the three children and the loop of this process write to the
        // same key at the same time. The prefixes keep their names apart.
        std::string cmd = std::string(REGISTRY_TEST_CHILD) + " many " + prefix + " 60";
        children.push_back(popen(cmd.c_str(), "r"));
        ASSERT_NE(nullptr, children.back());
    }
    HKEY k = Create(HKEY_CURRENT_USER, u"Many");
    for (int i = 0; i < 60; ++i) SetDword(k, W("p" + std::to_string(i)), DWORD(i));
    // pclose waits for the child, so all its values are written before the checks below. An exit
    // code of 0 also says that the child met no error.
    for (FILE* c : children) EXPECT_EQ(0, pclose(c));
    for (const char* prefix : {"a", "b", "c", "p"}) {
        for (int i = 0; i < 60; ++i) {
            // 999 lies outside the values 0 to 59 written here, so a v left unfilled is noticed.
            DWORD v = 999, size = 4;
            std::u16string name = W(prefix + std::to_string(i));
            ASSERT_EQ(ERROR_SUCCESS,
                      RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
            EXPECT_EQ(DWORD(i), v);
        }
    }
    // Four writers with 60 names each give 240; a higher count would mean that a name was stored
    // twice.
    EXPECT_EQ(240u, Values(k).size());
    RegCloseKey(k);
}

TEST_F(RegistryTest, ThreadsOfOneProcessShareTheStore)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // An ASSERT in the lambda would end just the lambda, so the threads count failures in an
        // atomic that the test checks after joining them.
        threads.emplace_back([t, &failures] {
            HKEY k = nullptr;
            // ERROR_SUCCESS is 0, so any other answer counts as a failure. The threads all ask for
            // the same key, and those that come after its creation simply open it.
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Threads", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr)) {
                ++failures;
                return;
            }
            for (int i = 0; i < 50; ++i) {
                std::u16string name = W("t" + std::to_string(t) + "_" + std::to_string(i));
                // The value tells the threads apart: thread 2 at step 7 writes 2007, so reading
                // back another thread's value would show up.
                DWORD v = DWORD(t * 1000 + i), back = 0, size = 4;
                if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ||
                    RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) ||
                    back != v)
                    ++failures;
            }
            RegCloseKey(k);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    HKEY k = Create(HKEY_CURRENT_USER, u"Threads");
    // Four threads with 50 names each; a write that overwrote or dropped another thread's would
    // lower the count.
    EXPECT_EQ(200u, Values(k).size());
    RegCloseKey(k);
}

TEST_F(RegistryTest, KilledWriterLeavesWholeOldOrNewValues)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        FILE* in = nullptr;
        const pid_t pid = StartWriter({"burst"}, &in);
        ASSERT_GT(pid, 0);
        // Let it finish a few rounds (more on each attempt), then kill it mid-round.
        unsigned rounds = 0, wanted = 2 + 3 * attempt;
        char line[32];
        while (rounds < wanted && std::fgets(line, sizeof(line), in)) rounds = unsigned(std::atoi(line));
        // A pause of 1, 2 or 3 milliseconds moves the kill to a different place within the round
        // that is being written.
        usleep(1000 * (attempt + 1));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::fclose(in);
        // Shows that the child was still running and died by the signal; a child that ended by
        // itself would leave nothing half done to look at.
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GE(rounds, wanted);

        Reopen();
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Burst", 0, KEY_READ, &k));
        std::vector<uint32_t> seen;
        for (int i = 0; i < burst::kValues; ++i) {
            // The 16 spare bytes let a record that is too long come back with its real size, so
            // RoundOf judges it and the query does not fail with ERROR_MORE_DATA.
            std::vector<BYTE> data(burst::kRecordBytes + 16);
            DWORD size = DWORD(data.size());
            std::u16string name = W(burst::Name(i));
            ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, name.c_str(), nullptr, nullptr, data.data(), &size));
            data.resize(size);
            uint32_t round = burst::RoundOf(data, i);
            ASSERT_NE(0u, round) << "value " << i << " is not a whole record";
            seen.push_back(round);
        }
        RegCloseKey(k);
        // Values are written in order, so the rounds step down by at most one, once.
        int steps = 0;
        // Rounds such as 5 5 5 4 4 are right: the kill came after the third value of round 5. 4 5
        // would break the order of writing, 5 3 would skip a round, and 5 4 3 would step down
        // twice.
        for (size_t i = 1; i < seen.size(); ++i) {
            ASSERT_LE(seen[i], seen[i - 1]);
            ASSERT_LE(seen[i - 1] - seen[i], 1u);
            steps += seen[i] != seen[i - 1];
        }
        EXPECT_LE(steps, 1);
        // The child had reported this many rounds as finished, so its first value must be from
        // that round or a later one.
        EXPECT_GE(seen[0], rounds);
    }
}

TEST_F(RegistryTest, CommittedWritesSurviveTheWritersDeathWithoutAFlush)
{
    // A write is committed when RegSetValueExW returns: killed right after, before any flush or
    // close, the writer loses nothing it was told had been written.
    std::mt19937 random(20261216);
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The attempts share one device, so each has its own key; otherwise values left by an
        // earlier attempt could hide a loss.
        const std::string key = "Commits" + std::to_string(attempt);
        FILE* in = nullptr;
        const pid_t pid = StartWriter({"commits", key}, &in);
        ASSERT_GT(pid, 0);
        // The generator has a fixed seed, so the points at which the writers are killed are drawn
        // from the same sequence on each run.
        const long wanted = std::uniform_int_distribution<long>(1, 400)(random);
        long last = -1;
        char line[32];
        while (last < wanted && std::fgets(line, sizeof(line), in)) last = std::atol(line);
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // What it printed before it died counts too.
        while (std::fgets(line, sizeof(line), in)) last = std::atol(line);
        std::fclose(in);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GE(last, wanted);

        Reopen();
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, W(key).c_str(), 0, KEY_READ, &k));
        for (long n = 0; n <= last; ++n) {
            // The start value cannot equal a number counted by the child here, so a v that was not
            // filled fails the comparison.
            DWORD v = ~0u, size = 4;
            ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, W("C" + std::to_string(n)).c_str(), nullptr, nullptr,
                                                      reinterpret_cast<BYTE*>(&v), &size))
                << "committed value " << n << " of " << last << " was lost";
            ASSERT_EQ(DWORD(n), v);
            // The child also makes a subkey at each tenth number. With last = 25, S0, S10 and S20
            // must exist, which covers key creation as well as values.
            if (n % 10 == 0) {
                HKEY sub = nullptr;
                ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(k, W("S" + std::to_string(n)).c_str(), 0, KEY_READ, &sub));
                RegCloseKey(sub);
            }
        }
        // The write it died in may or may not have been committed; none after it was made.
        DWORD size = 4;
        // With last = 25, C26 may have been committed without being reported, but C27 cannot
        // exist, because the child reports each value before it writes the next.
        EXPECT_EQ(ERROR_FILE_NOT_FOUND,
                  RegQueryValueExW(k, W("C" + std::to_string(last + 2)).c_str(), nullptr, nullptr, nullptr, &size));
        RegCloseKey(k);
    }
}

// Drops the connection, then returns registry.db's path.
std::string CloseAndLocate(const plat::testing::TempDevice& device)
{
    plat::testing::TempDevice elsewhere;  // switching devices closes the connection (and its WAL)
    HKEY k = nullptr;
    // The answer does not matter: the call makes the registry turn to the other device and let go
    // of the old database. That device ends with this function, so a caller who wants to use the
    // registry again must first call SetDeviceDir.
    RegOpenKeyExW(HKEY_CURRENT_USER, u"x", 0, KEY_READ, &k);
    return device.dir() + "/registry.db";
}

// The change marks beside registry.db: a file there that is not one of them is laid out anew,
// and the processes read what each other wrote as before; one that cannot be mapped leaves the
// values readable and refuses writes (which other processes could not learn of).
TEST_F(RegistryTest, AMarksFileOfAnotherKindIsLaidOutAgainOrWritesAreRefused)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        LONG write;
    };
    // Text and an empty file can be laid out again, so writes succeed; a folder under that name
    // cannot be mapped, so the write is expected to fail.
    const Case cases[] = {
        {"text", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << std::string(40000, 'x'); },
         ERROR_SUCCESS},
        {"empty", [](const std::string& path) { std::ofstream(path, std::ios::trunc); }, ERROR_SUCCESS},
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0700); }, ERROR_CANTWRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A device for this case alone, separate from the fixture's device_, so no case meets the
        // marks file of another.
        plat::testing::TempDevice device;
        HKEY k = Create(HKEY_CURRENT_USER, u"Data");
        SetText(k, u"V", u"first");
        RegCloseKey(k);
        // The marks file is replaced while the registry is closed; a process that still had the
        // old file mapped would go on using it and never meet the new one.
        CloseAndLocate(device);
        const std::string marks = device.dir() + "/registry.marks";
        ASSERT_EQ(0, unlink(marks.c_str()));
        c.make(marks);

        plat::SetDeviceDir(device.dir());
        // SetDeviceDir changes this process alone, while a child inherits the environment, so the
        // variable has to name the same device before RunChild is used.
        setenv("DORVANE_DEVICE", device.dir().c_str(), 1);
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Data", 0, KEY_ALL_ACCESS, &k));
        std::u16string text;
        EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
        EXPECT_EQ(u"first", text);
        EXPECT_EQ(u"first", TextByPath(u"Data", u"V"));
        const std::u16string second = u"second";
        // Called directly and not through SetText, which takes success for granted, because in the
        // folder case the refusal is the expected answer.
        EXPECT_EQ(c.write, RegSetValueExW(k, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(second.c_str()),
                                          DWORD((second.size() + 1) * 2)));
        std::string out;
        if (c.write == ERROR_SUCCESS) {
            EXPECT_EQ(0, RunChild({"get", "Data", "V"}, &out));
            EXPECT_EQ("second\n", out);
            // Checks the other direction as well: a change by the child has to reach this process,
            // which has just written and read the value itself.
            ASSERT_EQ(0, RunChild({"set", "Data", "V", "third"}));
            EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
            EXPECT_EQ(u"third", text);
            EXPECT_EQ(u"third", TextByPath(u"Data", u"V"));
        } else {
            // The refused write must have left nothing behind, so the old text is still there.
            EXPECT_EQ(ERROR_SUCCESS, TextOf(k, u"V", &text));
            EXPECT_EQ(u"first", text);
        }
        RegCloseKey(k);
    }
}

TEST_F(RegistryTest, DamagedDatabaseIsReportedAndLeftAlone)
{
    struct Damage {
        const char* what;
        void (*apply)(const std::string& path);
    } damages[] = {
        {"not a database",
         [](const std::string& path) { std::ofstream(path, std::ios::trunc) << std::string(9000, 'x'); }},
        {"pages overwritten",
         [](const std::string& path) {
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             // The first 4096 bytes, which include SQLite's file header, stay intact. The file
             // still looks like a database, and the damage shows when the overwritten pages are
             // read.
             f.seekp(4096);
             std::string junk(8192, '\xA5');
             f.write(junk.data(), junk.size());
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        plat::testing::TempDevice device;
        HKEY k = Create(HKEY_CURRENT_USER, u"Data");
        // The values fill the database with content, so that the overwritten range holds pages in
        // use.
        for (int i = 0; i < 200; ++i) SetDword(k, W("v" + std::to_string(i)), DWORD(i));
        RegCloseKey(k);
        const std::string path = CloseAndLocate(device);
        // This comes after CloseAndLocate, because an open connection or its WAL could write over
        // the damage or answer in its place.
        d.apply(path);
        // The copy is taken after the damage and before the registry opens the file, so the
        // comparison at the end covers whatever the registry does to it.
        std::ifstream before(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());

        plat::SetDeviceDir(device.dir());
        EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegOpenKeyExW(HKEY_CURRENT_USER, u"Data", 0, KEY_READ, &k));
        DWORD v = 1;
        EXPECT_EQ(ERROR_REGISTRY_CORRUPT,
                  RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
        std::string message;
        // The status call gives the same error again with a text that names the damaged file, so a
        // program can tell its user why the calls fail.
        EXPECT_EQ(ERROR_REGISTRY_CORRUPT, plat::RegistryStatus(&message));
        EXPECT_NE(std::string::npos, message.find("registry.db is damaged")) << message;

        std::ifstream after(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, now);  // never replaced or repaired behind the user's back
    }
}

// Reads in binary mode to get the exact bytes. A file that cannot be opened gives an empty string,
// so a caller should check that its first copy is not empty.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RegistryTest, DatabaseOfANewerFormatIsRefusedUntouched)
{
    plat::testing::TempDevice device;
    const std::string path = device.dir() + "/registry.db";
    {
        // What a later build might leave: its own format number and tables, no roots of ours.
        sqlite3* db = nullptr;
        // The file is made with SQLite directly, before any registry call on this device, so the
        // registry finds it already there and does not create its own.
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                          "INSERT INTO meta VALUES('format', 2);"
                                          "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER, name BLOB,"
                                          " fold BLOB, created INTEGER);",
                                          nullptr, nullptr, nullptr));
        // Closed before the bytes are copied, so that the file is complete and no second
        // connection is open while the registry looks at it.
        sqlite3_close(db);
    }
    const std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());

    plat::SetDeviceDir(device.dir());
    HKEY k = nullptr;
    // An unknown format is told apart from damage: ERROR_BADDB here, ERROR_REGISTRY_CORRUPT for a
    // broken file. The write below has to be refused in the same way.
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, u"Data", 0, KEY_READ, &k));
    DWORD v = 1;
    EXPECT_EQ(ERROR_BADDB, RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    std::string message;
    EXPECT_EQ(ERROR_BADDB, plat::RegistryStatus(&message));
    EXPECT_NE(std::string::npos, message.find("format 2")) << message;

    // Closing first brings anything the registry might have written into the file, so the
    // comparison would show it.
    CloseAndLocate(device);
    EXPECT_TRUE(before == FileBytes(path)) << "the newer registry was written to";
    // stat answers non-zero when the file does not exist, which is the wanted result here.
    struct stat st;
    EXPECT_NE(0, stat((path + "-wal").c_str(), &st)) << "a journal of ours was left beside it";
}

}  // namespace
