// The device is its owner's alone: its folder and everything in it, whoever made them (the
// layout, the registry, the contacts store, the server and its sockets, the broker).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pimstore.h"
#include "plat/device.h"
#include "plat/server.h"
#include "regext.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// A folder to put a device in, open to everyone as a home folder may be.
class Parent {
public:
    Parent()
    {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array. If it
        // fails, dir_ stays empty, and SetUp stops the test on that.
        char pattern[] = "/tmp/dorvane-privacy-XXXXXX";
        if (mkdtemp(pattern)) dir_ = pattern;
        // mkdtemp makes the folder 0700. Left so, the parent would keep another user out by
        // itself, and the checks would say nothing about the device's own permissions.
        chmod(dir_.c_str(), 0755);
    }
    ~Parent()
    {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Every entry below `dir` whose permissions give anything to others than the owner.
std::vector<std::string> OpenToOthers(const std::string& dir)
{
    std::vector<std::string> open;
    struct stat st;
    // 077 masks the group and other bits: 0755 & 077 is 055 and is reported, 0700 & 077 is 0 and
    // is not. The iterator below never yields the starting folder, so it is checked here and
    // listed as ".".
    if (stat(dir.c_str(), &st) == 0 && (st.st_mode & 077)) open.push_back(".");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // lstat looks at the entry itself, not at what a link points to. Links are skipped because
        // Linux shows them as 0777 whatever their target allows.
        if (lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if (st.st_mode & 077) open.push_back(fs::relative(it->path(), dir).string());
    }
    return open;
}

// Runs `probe` in a child process as the unprivileged user "nobody"; its exit code.
template <typename Probe>
int AsAnotherUser(Probe probe)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group. Exit code 90 keeps a failed switch apart from the 0 and 1 the probes return.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        // _exit ends the child without running the exit handlers and static destructors it
        // inherited from the test process.
        _exit(probe());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, so a crashed probe cannot pass for a 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses every part of the platform that leaves something in the device folder.
void UseTheDevice(HWND* window)
{
    // The ASSERT macros return from the function they stand in, which therefore must be void. The
    // window goes out through the pointer as soon as it is made, so TearDown can destroy it even
    // if a later step here fails.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    RegCloseKey(key);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PrivacyTest";
    RegisterClassW(&wc);
    *window = CreateWindowExW(0, u"PrivacyTest", u"privacy", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, *window);
    HREGNOTIFY notify = nullptr;
    // The window must exist by now, since it is the target of the notification; the value watched
    // is the one written above.
    ASSERT_EQ(S_OK, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Software\\Test", u"Value", *window, WM_USER + 1, 0,
                                         nullptr, &notify));

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IPOutlookApp* app = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                     reinterpret_cast<void**>(&app)));
    ASSERT_EQ(S_OK, app->Logon(0));
    IContact* contact = nullptr;
    ASSERT_EQ(S_OK, app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&contact)));
    BSTR name = SysAllocString(u"Ann");
    contact->put_FirstName(name);
    SysFreeString(name);
    ASSERT_EQ(S_OK, contact->Save());
    contact->Release();
    app->Logoff();
    app->Release();
    CoUninitialize();

    std::string error;
    ASSERT_TRUE(plat::AddStartupProgram("home", u"\\windows\\home.exe", &error)) << error;
    ASSERT_TRUE(plat::AddStartupProgram("Dialcore", u"\\windows\\Dialcore.exe", &error)) << error;
    ASSERT_TRUE(plat::SetDeviceSetting("screen", "qvga"));
    HANDLE file = CreateFileW(u"\\windows\\note.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
}

class Privacy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(parent_.dir().empty());
        // Only the path is set here; the folder does not exist until a test calls EnsureDevice or
        // builds it by hand.
        device_ = parent_.dir() + "/device";
        setenv("DORVANE_DEVICE", device_.c_str(), 1);
        plat::SetDeviceDir(device_);
    }
    void TearDown() override
    {
        if (window_) DestroyWindow(window_);
        plat::StopInProcessServer();
        unsetenv("DORVANE_DEVICE");
        // The process is pointed away from the device before parent_ is destroyed, which happens
        // after TearDown and removes the whole tree.
        plat::SetDeviceDir(parent_.dir() + "/gone");
    }
    Parent parent_;
    std::string device_;
    HWND window_ = nullptr;
};

TEST_F(Privacy, ANewDeviceAndEverythingInItAreTheOwnersAlone)
{
    std::string error;
    ASSERT_TRUE(plat::EnsureDevice(&error)) << error;
    ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    UseTheDevice(&window_);
    // An empty folder would also give an empty list below, so these two files show that the use
    // above really left something to check.
    ASSERT_TRUE(fs::exists(device_ + "/registry.db"));
    ASSERT_TRUE(fs::exists(device_ + "/pim.vol"));
    EXPECT_EQ(OpenToOthers(device_), std::vector<std::string>{});

    // Only root can switch to another user. The permission check above has already run for
    // everyone; the skip leaves out just the rest.
    if (getuid() != 0) GTEST_SKIP() << "needs root to try as another user";
    // Another user reaches nothing: not the files, not the server's lock, not a socket.
    std::vector<std::string> files, sockets;
    for (const auto& e : fs::recursive_directory_iterator(device_)) {
        // The paths are gathered here, in the parent process, because the other user is not
        // expected to be able to list the folder.
        if (e.is_regular_file()) files.push_back(e.path());
        if (e.is_socket()) sockets.push_back(e.path());
    }
    ASSERT_FALSE(sockets.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Only EACCES counts as refused. A file that had vanished would give ENOENT, return 1 and
        // fail the test.
        EXPECT_EQ(0, AsAnotherUser([&] { return open(path.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }));
    }
    for (const std::string& path : sockets) {
        SCOPED_TRACE(path);
        EXPECT_EQ(0, AsAnotherUser([&] {
                      sockaddr_un sa{};
                      sa.sun_family = AF_UNIX;
                      // The structure starts zeroed and its last byte is never copied into, so the
                      // path stays terminated.
                      std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
                      int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
                      int seq = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                      // Connecting with the wrong socket type fails even where permissions allow
                      // it, so both types are tried, and one success is enough to count as
                      // reached.
                      bool reached = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ||
                                     connect(seq, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
                      return reached ? 1 : 0;
                  }));
    }
}

TEST_F(Privacy, ADeviceOpenToOthersIsNarrowedToItsOwner)
{
    // As an earlier build left it.
    fs::create_directories(device_ + "/run");
    fs::create_directories(device_ + "/fs/windows");
    std::ofstream(device_ + "/device.version") << "1\n";
    std::ofstream(device_ + "/registry.db");
    std::ofstream(device_ + "/run/server.lock");
    // The modes are set explicitly because the umask may have narrowed them at creation. The empty
    // string stands for the device folder itself.
    for (const char* rel : {"", "/run", "/fs", "/fs/windows"}) chmod((device_ + rel).c_str(), 0755);
    for (const char* rel : {"/device.version", "/registry.db", "/run/server.lock"})
        chmod((device_ + rel).c_str(), 0644);

    std::string error;
    ASSERT_TRUE(plat::EnsureDevice(&error)) << error;
    EXPECT_EQ(OpenToOthers(device_), std::vector<std::string>{});
}

// A save writes a new temporary file and renames it over the target: whatever lies at a
// temporary name already (a hard link to another file, a symbolic link) is never written
// through, and the save still succeeds.
TEST_F(Privacy, ASaveNeverWritesThroughWhatLiesAtItsTemporaryName)
{
    std::string error;
    ASSERT_TRUE(plat::EnsureDevice(&error)) << error;
    // The victim lies inside the device folder, on the same file system as the target, as a hard
    // link requires.
    const std::string victim = device_ + "/victim", windows = device_ + "/fs/windows";
    struct Case {
        const char* save;
        bool hard;
    } cases[] = {{"whole file", true}, {"whole file", false}, {"copy", true}, {"copy", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.save) + (c.hard ? ", hard link" : ", symbolic link"));
        // The victim is written afresh for each case, so damage in one round cannot carry over
        // into the next.
        std::ofstream(victim, std::ios::trunc) << "keep";
        std::ofstream(windows + "/source.dat", std::ios::trunc) << "copied";
        const std::string target = windows + "/target.dat";
        // Every name this process's saves of the target may take (the earlier forms too).
        std::vector<std::string> names = {target + "." + std::to_string(getpid()) + ".tmp",
                                          target + ".copy" + std::to_string(getpid())};
        for (int i = 0; i < 512; ++i)
            names.push_back(target + "." + std::to_string(getpid()) + "." + std::to_string(i) + ".tmp");
        for (const std::string& name : names) {
            std::error_code ec;
            fs::remove(name, ec);
            if (c.hard)
                fs::create_hard_link(victim, name);
            else
                fs::create_symlink(victim, name);
        }
        if (std::string(c.save) == "copy") {
            // FALSE allows overwriting: the target saved by the earlier rounds is still there when
            // the copy cases run.
            ASSERT_TRUE(CopyFileW(u"\\windows\\source.dat", u"\\windows\\target.dat", FALSE)) << GetLastError();
        } else {
            ASSERT_TRUE(plat::WriteFileAtomically(target, "copied", 6, false, &error)) << error;
        }
        std::ifstream in(victim), saved(target);
        EXPECT_EQ("keep", std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ("copied", std::string(std::istreambuf_iterator<char>(saved), {}));
        struct stat st;
        // lstat would reveal a symbolic link renamed into place as the target. A planted hard link
        // renamed there would instead show in the link count, since it shares its inode with the
        // victim.
        ASSERT_EQ(0, lstat(target.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(1u, st.st_nlink);
        EXPECT_EQ(0600u, st.st_mode & 0777);
        // Removing a link leaves the victim in place, and a name already gone is no error.
        for (const std::string& name : names) fs::remove(name);
    }
}

}  // namespace
