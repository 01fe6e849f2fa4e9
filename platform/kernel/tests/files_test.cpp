// Files through handles on the device's file system: case-insensitive names, no way out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/device.h"
#include "plat/text.h"
#include "temp_device.h"
#include "windows.h"

namespace {

// Asks the host directly, so names match as the host's own file system matches them. stat follows
// symbolic links, so a link whose target is gone counts as missing.
bool HostExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Reads the host's file without going through the device's calls, so a test can check what they
// really wrote. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the file or empties an existing one, then writes the bytes in one call. When the open
// fails nothing else is called, so the caller can still read the reason from GetLastError.
BOOL WriteAll(const WCHAR* path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    // A short write counts as failure too, and the handle is closed below in either case.
    BOOL ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    return ok;
}

// Gives "<missing>" for any failed open, whether the file is absent or access is refused. Tests
// that care which it was must look at GetLastError or the attributes as well.
std::string ReadAll(const WCHAR* path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    DWORD size = GetFileSize(h, nullptr);
    std::string data(size, '\0');
    DWORD read = 0;
    ReadFile(h, data.data(), size, &read, nullptr);
    CloseHandle(h);
    // Cuts the buffer to the bytes that really arrived, so a short or failed read does not leave
    // zero bytes at the end.
    data.resize(read);
    return data;
}

TEST(DevicePaths, NamesMatchWhateverTheirCase)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(WriteAll(u"\\windows\\x.dat", "one"));
    EXPECT_EQ(ReadAll(u"\\Windows\\X.DAT"), "one");
    ASSERT_TRUE(WriteAll(u"\\WINDOWS\\X.dat", "two"));  // the same file, not a second one
    EXPECT_EQ(ReadHost(device.fs("windows/x.dat")), "two");
    // On a case-sensitive host a second file could exist beside x.dat. Its absence shows that the
    // second write found the first file instead of making its own.
    EXPECT_FALSE(HostExists(device.fs("windows/X.dat")));
    EXPECT_NE(GetFileAttributesW(u"/windows/x.DAT"), INVALID_FILE_ATTRIBUTES);  // either slash
}

TEST(DevicePaths, AFolderRenamedInItsCaseIsFoundUnderItsNewName)
{
    plat::testing::TempDevice device;
    std::filesystem::create_directories(device.fs("Rings"));
    ASSERT_TRUE(WriteAll(u"\\rings\\a.wav", "first"));
    std::string host;
    ASSERT_TRUE(plat::ResolveDevicePath(u"\\RINGS\\a.wav", &host));
    // The result carries the spelling stored on disk, "Rings", and not the "RINGS" that was asked
    // for.
    EXPECT_EQ(host, device.fs("Rings/a.wav"));
    // The folder is replaced by one named in another case: the old name is not kept.
    std::filesystem::rename(device.fs("Rings"), device.fs("old"));
    // The new spelling differs from both the old folder's and the requested one, so neither a
    // remembered answer nor the request used as it stands would lead to the right folder.
    std::filesystem::create_directories(device.fs("rINGS"));
    ASSERT_TRUE(WriteAll(u"\\rings\\a.wav", "second"));
    EXPECT_EQ(ReadHost(device.fs("rINGS/a.wav")), "second");
    ASSERT_TRUE(plat::ResolveDevicePath(u"\\RINGS\\a.wav", &host));
    EXPECT_EQ(host, device.fs("rINGS/a.wav"));
    // With no match left the name stays as asked.
    std::filesystem::remove_all(device.fs("rINGS"));
    // Resolving succeeds even when nothing is there, because a file about to be created also needs
    // a host path.
    ASSERT_TRUE(plat::ResolveDevicePath(u"\\RINGS\\a.wav", &host));
    EXPECT_EQ(host, device.fs("RINGS/a.wav"));
}

TEST(DevicePaths, NothingLeavesTheFileSystem)
{
    plat::testing::TempDevice device;
    // Each form reduces to \etc\passwd within the device. In the first, one ".." undoes "windows"
    // and the two after it stay at the root. The others cover an absolute path with forward
    // slashes, a relative path, and "." parts mixed in.
    const WCHAR* escapes[] = {
        u"\\windows\\..\\..\\..\\etc\\passwd",
        u"/etc/passwd",
        u"..\\..\\etc\\passwd",
        u"\\.\\..\\etc\\.\\passwd",
    };
    for (const WCHAR* path : escapes) {
        std::string host;
        ASSERT_TRUE(plat::ResolveDevicePath(path, &host));
        EXPECT_EQ(host, device.dir() + "/fs/etc/passwd");
        // Reading it finds nothing, since the device has no such file.
        EXPECT_EQ(ReadAll(path), "<missing>");
    }
    // A write through such a path lands inside the device.
    ASSERT_TRUE(WriteAll(u"\\windows\\..\\..\\escape.txt", "inside"));
    EXPECT_EQ(ReadHost(device.fs("escape.txt")), "inside");
    // This is where the file would land if ".." were passed on to the host:
    // fs/windows/../../escape.txt is one level above fs/.
    EXPECT_FALSE(HostExists(device.dir() + "/escape.txt"));

    // Names the device refuses.
    for (const WCHAR* bad : {u"C:\\windows\\x", u"\\windows\\a|b", u"\\windows\\a\x01"}) {
        // The three names hold a drive letter, a bar and a control character. The resolver and
        // CreateFileW must both refuse them, so that no call reaches the host with such a name.
        std::string host;
        EXPECT_FALSE(plat::ResolveDevicePath(bad, &host));
        EXPECT_EQ(CreateFileW(bad, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    }
    // The prefix has 9 characters, so the whole path has 309, more than the 260 of MAX_PATH. The
    // length has an error code of its own, apart from that for bad characters.
    std::u16string long_name = u"\\windows\\" + std::u16string(300, u'a');
    EXPECT_EQ(GetFileAttributesW(long_name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// Symbolic links a device folder may hold (made by hand, or in a device copied from elsewhere)
// never lead the device's own calls out of fs/.
class DeviceLinks : public ::testing::Test {
protected:
    // Builds a folder outside the device and links to it from \windows. The links are made with
    // the host's symlink. ASSERT stops the setup at the first failure, since a test without its
    // links would prove nothing.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dorvane-outside-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        outside_ = pattern;
        std::ofstream(outside_ + "/secret.txt") << "host secret";
        ASSERT_EQ(0, symlink((outside_ + "/secret.txt").c_str(), device_.fs("windows/file.lnk").c_str()));
        ASSERT_EQ(0, symlink(outside_.c_str(), device_.fs("windows/folder.lnk").c_str()));
        // The target does not exist. An open that creates files would make nothing.txt outside if
        // it followed the link.
        ASSERT_EQ(0, symlink((outside_ + "/nothing.txt").c_str(), device_.fs("windows/dangling.lnk").c_str()));
        // A relative target counts from the folder that holds the link. From fs/windows the three
        // steps lead to fs, then the device folder, then its parent.
        ASSERT_EQ(0, symlink("../../..", device_.fs("windows/up.lnk").c_str()));
        // A relative link that stays inside the device's file system is followed.
        ASSERT_TRUE(WriteAll(u"\\windows\\real.txt", "inside"));
        ASSERT_EQ(0, symlink("real.txt", device_.fs("windows/alias.lnk").c_str()));
    }
    // remove_all deletes symbolic links themselves and does not follow them, so only the outside
    // folder goes.
    void TearDown() override { std::filesystem::remove_all(outside_); }

    // As a member it is constructed before SetUp runs, which needs its windows folder for the
    // links. Each test gets a fresh fixture.
    plat::testing::TempDevice device_;
    std::string outside_;
};

TEST_F(DeviceLinks, LinksOutOfTheFileSystemAreRefusedAndNothingOutsideChanges)
{
    // These cover a link as the last part of the path, a link as a folder on the way to an
    // existing and to a new file, a link with no target, and a relative link that climbs out.
    const WCHAR* outward[] = {u"\\windows\\file.lnk", u"\\windows\\folder.lnk\\secret.txt",
                              u"\\windows\\folder.lnk\\new.txt", u"\\windows\\dangling.lnk",
                              u"\\windows\\up.lnk\\escape.txt"};
    for (const WCHAR* path : outward) {
        SCOPED_TRACE(plat::WideToUtf8(path));
        EXPECT_EQ(ReadAll(path), "<missing>");
        EXPECT_FALSE(WriteAll(path, "overwritten"));
        // Must come straight after WriteAll, before another call can replace the error. Reads
        // above report only "<missing>", so this is where the reason is checked.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(CopyFileW(u"\\windows\\real.txt", path, FALSE));
        EXPECT_EQ(_wfopen(path, u"rb"), nullptr);
        FILE* w = _wfopen(path, u"wb");
        EXPECT_EQ(w, nullptr);
        // EXPECT_EQ does not stop the test, so a stream that was opened after all still has to be
        // closed, and fclose must not be given null.
        if (w) fclose(w);
    }
    EXPECT_FALSE(CreateDirectoryW(u"\\windows\\folder.lnk\\sub", nullptr));
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(u"\\windows\\folder.lnk\\*", &data), INVALID_HANDLE_VALUE);
    // A search of the folder lists what stays inside, not the links that lead out.
    std::vector<std::string> listed;
    HANDLE find = FindFirstFileW(u"\\windows\\*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileW has already filled in the first entry, so it is stored before FindNextFileW
    // is asked for another.
    do listed.push_back(plat::WideToUtf8(data.cFileName));
    while (FindNextFileW(find, &data));
    FindClose(find);
    // The whole list is compared, order included. The four outward links are left out, and so are
    // "." and "..".
    EXPECT_EQ(listed, (std::vector<std::string>{"alias.lnk", "real.txt"}));

    // Looks at the host itself: the secret is unchanged, and neither the files nor the folder
    // tried above were created outside.
    EXPECT_EQ(ReadHost(outside_ + "/secret.txt"), "host secret");
    EXPECT_FALSE(HostExists(outside_ + "/new.txt"));
    EXPECT_FALSE(HostExists(outside_ + "/nothing.txt"));
    EXPECT_FALSE(HostExists(outside_ + "/sub"));
}

TEST_F(DeviceLinks, LinksInsideTheFileSystemAreFollowed)
{
    EXPECT_EQ(ReadAll(u"\\windows\\alias.lnk"), "inside");
    ASSERT_TRUE(WriteAll(u"\\Windows\\ALIAS.lnk", "changed"));
    // The write went through the link into its target and did not replace the link with a new
    // file. The link's own name is matched without regard to case as well.
    EXPECT_EQ(ReadHost(device_.fs("windows/real.txt")), "changed");
}

TEST(Device, FilesAndFoldersMadeByTheDeviceAreItsOwnersAlone)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(CreateDirectoryW(u"\\my documents", nullptr));
    ASSERT_TRUE(WriteAll(u"\\my documents\\note.txt", "x"));
    ASSERT_TRUE(CopyFileW(u"\\my documents\\note.txt", u"\\my documents\\copy.txt", FALSE));
    FILE* f = _wfopen(u"\\my documents\\log.txt", u"a");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Done before the loop, which expects device.conf and its lock file to exist.
    ASSERT_TRUE(plat::SetDeviceSetting("screen", "vga"));
    for (const std::string rel : {"fs/my documents", "fs/my documents/note.txt", "fs/my documents/copy.txt",
                                  "fs/my documents/log.txt", "device.conf", "device.conf.lock", "device.version"}) {
        struct stat st;
        ASSERT_EQ(0, stat((device.dir() + "/" + rel).c_str(), &st)) << rel;
        // The mask 077 picks out all rights of the group and of others. A mode of 0600 or 0700
        // gives 0, while 0644 would give 044 and fail.
        EXPECT_EQ(st.st_mode & 077, 0u) << rel;
    }
}

TEST(Files, ReadWriteSeekAndErrors)
{
    plat::testing::TempDevice device;
    HANDLE h = CreateFileW(u"\\windows\\missing.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A missing folder on the way has a different error from a missing file in a folder that
    // exists.
    h = CreateFileW(u"\\nowhere\\x.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    h = CreateFileW(u"\\windows\\f.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    // Zero-filled, and the read below puts only 4 bytes into it, so the text is still terminated
    // for EXPECT_STREQ.
    char buf[8] = {};
    ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(n, 4u);  // short read at the end is success
    EXPECT_STREQ(buf, "cdef");
    // At the end of the file a read still succeeds and reports 0 bytes. Callers must test the
    // count, not the result, to find the end.
    ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // The position is 6 after the reads, so this would lead to -4.
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // A refused seek from the end leaves the position where it was.
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_BEGIN), 1u);
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // Moving by 0 from the current position changes nothing and returns where the handle stands.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 1u);
    // The file has 6 bytes, so 2 before the end is position 4.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 4u);
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    // The file is cut at the current position, so the seek to 3 just above decides the new size.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    ASSERT_TRUE(FlushFileBuffers(h));
    ASSERT_TRUE(CloseHandle(h));
    // No handle is opened between the two closes, so the old value cannot have been given out
    // again.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));

    // CREATE_NEW refuses an existing file; a read-only handle cannot write.
    EXPECT_EQ(CreateFileW(u"\\windows\\F.DAT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The name was asked for as F.DAT, so the check for an existing file also ignores case.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    h = CreateFileW(u"\\windows\\f.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);

    // A zero-byte file opens and reads as empty.
    ASSERT_TRUE(WriteAll(u"\\windows\\empty.dat", ""));
    EXPECT_EQ(ReadAll(u"\\windows\\empty.dat"), "");
}

TEST(Files, DeleteMoveCopyDirectoriesAndSearch)
{
    plat::testing::TempDevice device;
    ASSERT_TRUE(WriteAll(u"\\windows\\a.wav", "A"));
    ASSERT_TRUE(WriteAll(u"\\windows\\b.WAV", "BB"));
    ASSERT_TRUE(WriteAll(u"\\windows\\c.txt", "C"));

    // The last argument is TRUE to refuse an existing target and FALSE to overwrite it. A target
    // that differs only in case counts as existing.
    EXPECT_TRUE(CopyFileW(u"\\windows\\a.wav", u"\\windows\\copy.wav", TRUE));
    EXPECT_FALSE(CopyFileW(u"\\windows\\a.wav", u"\\windows\\COPY.wav", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(u"\\windows\\b.wav", u"\\windows\\copy.wav", FALSE));
    EXPECT_EQ(ReadAll(u"\\windows\\copy.wav"), "BB");

    // Unlike the copy above, a move has no way to ask for replacement, so an existing target is
    // refused.
    EXPECT_FALSE(MoveFileW(u"\\windows\\copy.wav", u"\\windows\\a.wav"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileW(u"\\windows\\copy.wav", u"\\windows\\moved.wav"));
    EXPECT_EQ(GetFileAttributesW(u"\\windows\\copy.wav"), INVALID_FILE_ATTRIBUTES);

    // Replacing in one step: the old file is gone only once the new one is in its place.
    ASSERT_TRUE(WriteAll(u"\\windows\\list.dat.tmp", "new"));
    ASSERT_TRUE(WriteAll(u"\\windows\\list.dat", "old"));
    // The first name is the file to be replaced, the second the one that takes its place and loses
    // its old name.
    EXPECT_TRUE(DeleteAndRenameFile(u"\\Windows\\LIST.DAT", u"\\windows\\list.dat.tmp"));
    EXPECT_EQ(ReadAll(u"\\windows\\list.dat"), "new");
    EXPECT_EQ(GetFileAttributesW(u"\\windows\\list.dat.tmp"), INVALID_FILE_ATTRIBUTES);
    // The temporary file was used up by the first call. Failing for lack of a source must leave
    // the target alone, which the read below confirms.
    EXPECT_FALSE(DeleteAndRenameFile(u"\\windows\\list.dat", u"\\windows\\list.dat.tmp"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ReadAll(u"\\windows\\list.dat"), "new");

    EXPECT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"\\my documents", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(GetFileAttributesW(u"\\MY DOCUMENTS") & FILE_ATTRIBUTE_DIRECTORY);
    // Folders are not deleted as files; RemoveDirectoryW is the call for them.
    EXPECT_FALSE(DeleteFileW(u"\\my documents"));
    EXPECT_TRUE(RemoveDirectoryW(u"\\my documents"));

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(u"\\Windows\\*.wav", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::u16string names = data.cFileName;
    while (FindNextFileW(find, &data)) names += u"," + std::u16string(data.cFileName);
    // Read before FindClose, which could change the last error. This code tells the normal end of
    // a search from a failure.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    // The pattern *.wav also matches b.WAV, which is reported in its stored spelling. The order of
    // the names is part of the check.
    EXPECT_EQ(names, u"a.wav,b.WAV,moved.wav");
    EXPECT_EQ(FindFirstFileW(u"\\windows\\*.mp3", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(DeleteFileW(u"\\WINDOWS\\A.WAV"));
    EXPECT_FALSE(DeleteFileW(u"\\windows\\a.wav"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Device, LayoutVersionAndSettings)
{
    plat::testing::TempDevice device;
    EXPECT_TRUE(HostExists(device.dir() + "/fs/windows"));
    EXPECT_TRUE(HostExists(device.dir() + "/run"));
    EXPECT_EQ(ReadHost(device.dir() + "/device.version"), "1\n");

    // The second argument is returned because the setting has not been stored yet.
    EXPECT_EQ(plat::GetDeviceSetting("screen", "qvga"), "qvga");
    ASSERT_TRUE(plat::SetDeviceSetting("screen", "vga"));
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC+2"));
    ASSERT_TRUE(plat::SetDeviceSetting("screen", "qvga"));
    EXPECT_EQ(plat::GetDeviceSetting("screen"), "qvga");
    EXPECT_EQ(plat::GetDeviceSetting("timezone"), "UTC+2");
    // Settings are stored as key=value lines, so an equals sign in the key or a line break in the
    // value could not be read back correctly.
    EXPECT_FALSE(plat::SetDeviceSetting("bad=key", "x"));
    EXPECT_FALSE(plat::SetDeviceSetting("key", "two\nlines"));

    // Hand edits with comments and odd spacing are read and kept.
    {
        // Opened for appending so that the settings stored above stay. The inner block closes the
        // stream, which writes its text out before the settings are read again.
        std::ofstream out(device.dir() + "/device.conf", std::ios::app);
        out << "# a comment\n   depth=24  \nnot a setting\n";
    }
    EXPECT_EQ(plat::GetDeviceSetting("depth"), "24");
    // Changing one setting must replace its value and keep the user's comment line.
    ASSERT_TRUE(plat::SetDeviceSetting("depth", "16"));
    std::string text = ReadHost(device.dir() + "/device.conf");
    EXPECT_NE(text.find("# a comment"), std::string::npos);
    EXPECT_EQ(plat::GetDeviceSetting("depth"), "16");

    // A device of another format is refused with a message.
    {
        // Replaces the version "1" that a new device gets. The message must name the format that
        // was found.
        std::ofstream out(device.dir() + "/device.version", std::ios::trunc);
        out << "7\n";
    }
    std::string error;
    EXPECT_FALSE(plat::EnsureDevice(&error));
    EXPECT_NE(error.find("format 7"), std::string::npos);
}

}  // namespace
