// The camera and the picture picker as screens on the device: the file they answer, cancel,
// their structures, and what they show.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <windows.h>

#include "aygshell.h"
#include "imaging.h"
#include "pim_device.h"
#include "plat/com_classes.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "device_test.h"

namespace {

using plat::testing::WaitFor;

// A window that exists but is not yet in front counts as not shown, so nothing is injected before
// it can receive the input.
bool Shown(const char16_t* cls)
{
    HWND w = FindWindowW(cls, nullptr);
    return w && GetForegroundWindow() == w;
}

// Whether a device file holds a picture the imaging factory decodes.
bool IsPicture(const std::u16string& path, UINT* width = nullptr)
{
    std::string host;
    if (!plat::ResolveDevicePath(path.c_str(), &host)) return false;
    std::ifstream in(host, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    IImagingFactory* f = nullptr;
    // An empty or unreadable file is refused before a factory is asked for. This early return
    // leaves the caller's width untouched.
    if (bytes.empty() || FAILED(plat::CreateImagingFactory(IID_IImagingFactory, reinterpret_cast<void**>(&f))))
        return false;
    IImage* image = nullptr;
    // With BufferDisposalFlagNone the image does not take over the memory, so bytes has to outlive
    // it; the image is released below before bytes goes.
    bool ok = SUCCEEDED(f->CreateImageFromBuffer(bytes.data(), UINT(bytes.size()), BufferDisposalFlagNone, &image));
    ImageInfo info{};
    if (ok) ok = SUCCEEDED(image->GetImageInfo(&info));
    // Written even when decoding fails: info starts zeroed, so the caller then gets 0.
    if (width) *width = info.Width;
    if (image) image->Release();
    f->Release();
    return ok;
}

// Both features are set to "screen", so a call opens a real window and blocks the test thread
// until someone answers. That is why each test starts a User thread before making the call.
class CameraAndPicker : public plat::testing::DeviceTest, public ::testing::WithParamInterface<const char*> {
protected:
    CameraAndPicker()
        : DeviceTest({.screen = GetParam(), .settings = {{"camera", "screen"}, {"picture_picker", "screen"}}})
    {
    }
    ::testing::AssertionResult Matches(const std::string& name)
    {
        // The parameter picks the reference image: "camera" under "qvga" is compared with
        // camera_qvga.png.
        return plat::testing::SettledScreenMatches("platform/shell/tests/golden/" + name + "_" + GetParam() + ".png");
    }
    // The user's part, on a thread of its own while the screen runs on this one.
    std::thread User(const char16_t* cls, std::function<void()> act)
    {
        // The thread holds its own copies of cls and act, but whatever act captured by reference
        // must live until the join. If the window never comes to the front, act is skipped and a
        // flag such as matched stays false.
        return std::thread([cls, act] {
            if (WaitFor([cls] { return Shown(cls); })) act();
        });
    }
    // Leaves four real pictures, a .jpg that has only the first bytes of one, and a text file.
    // Each stream closes as it leaves scope, so the files are complete on return.
    void SeedPictures()
    {
        CreateDirectoryW(u"\\My Documents", nullptr);
        CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr);
        for (int i = 1; i <= 4; ++i) {
            std::vector<uint8_t> png = plat::pim::SampleAvatarPng(120 + i * 10, 120, i);
            std::ofstream out(device_.fs("My Documents/My Pictures/Friend " + std::to_string(i) + ".png"),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        std::ofstream broken(device_.fs("My Documents/My Pictures/Broken.jpg"), std::ios::binary);
        broken << "\xff\xd8\xff not really a picture";
        std::ofstream text(device_.fs("My Documents/My Pictures/notes.txt"));
        text << "not a picture at all";
    }
};

INSTANTIATE_TEST_SUITE_P(Resolutions, CameraAndPicker, ::testing::Values("qvga", "vga"));

TEST_P(CameraAndPicker, TheCameraHandsOutANewPictureTheCallerMayDelete)
{
    SHCAMERACAPTURE c{};
    c.cbSize = sizeof(c);
    c.pszTitle = u"Brown, Ava";
    c.StillQuality = CAMERACAPTURE_STILLQUALITY_HIGH;
    c.VideoTypes = CAMERACAPTURE_VIDEOTYPE_STANDARD;
    c.Mode = CAMERACAPTURE_MODE_STILL;
    bool matched = false;
    // The screen is compared before the key goes in, because the key closes the window. matched is
    // written on the user's thread and may be read only after the join.
    std::thread user = User(u"CameraWindow", [&] {
        matched = Matches("camera");
        plat::InjectKeyPress(VK_F1);
    });
    ASSERT_EQ(S_OK, SHCameraCapture(&c));
    user.join();
    EXPECT_TRUE(matched);
    // Kept as a copy, since c is used again and each later call changes szFile.
    std::u16string file = c.szFile;
    ASSERT_FALSE(file.empty());
    UINT width = 0;
    EXPECT_TRUE(IsPicture(file, &width));
    EXPECT_EQ(640u, width) << "high quality";
    // Deleting the handed-out file leaves the camera's own copy.
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_TRUE(IsPicture(u"\\My Documents\\My Pictures\\IMG_0001.png"));

    // Cancel answers S_FALSE with no file; a second picture gets a name of its own.
    std::thread cancel = User(u"CameraWindow", [] { plat::InjectKeyPress(VK_F2); });
    // c still holds the path from the first capture, so the empty szFile below shows that
    // cancelling clears an old answer.
    EXPECT_EQ(S_FALSE, SHCameraCapture(&c));
    cancel.join();
    EXPECT_EQ(0, c.szFile[0]);
    std::thread tap = User(u"CameraWindow", [] { plat::InjectKeyPress(VK_RETURN); });
    ASSERT_EQ(S_OK, SHCameraCapture(&c));
    tap.join();
    EXPECT_NE(file, std::u16string(c.szFile));
    EXPECT_TRUE(IsPicture(c.szFile));
}

// Runs without the "screen" setting, so every call returns by itself and no user thread is needed.
// Each wrong field is put right before the next is tried, so one fault at a time explains the
// result.
TEST(Camera, WrongStructuresAndScriptedAnswers)
{
    plat::testing::TempDevice device;
    SHCAMERACAPTURE c{};
    c.cbSize = 564;  // the 32-bit device's size is not this layer's
    EXPECT_EQ(E_INVALIDARG, SHCameraCapture(&c));
    EXPECT_EQ(E_INVALIDARG, SHCameraCapture(nullptr));
    c.cbSize = sizeof(c);
    c.Mode = CAMERACAPTURE_MODE_VIDEOONLY;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), SHCameraCapture(&c));
    c.Mode = CAMERACAPTURE_MODE_STILL;
    c.pszInitialDir = u"\\No Such Folder";
    EXPECT_EQ(E_INVALIDARG, SHCameraCapture(&c));
    c.pszInitialDir = nullptr;
    // Nobody to answer (no desktop, nothing scripted): cancelled at once.
    EXPECT_EQ(S_FALSE, SHCameraCapture(&c));
    // With "capture" the camera answers with a picture and no window.
    ASSERT_TRUE(plat::SetDeviceSetting("camera", "capture"));
    c.pszDefaultFileName = u"..\\escape.png";  // not a plain name: the camera's own
    ASSERT_EQ(S_OK, SHCameraCapture(&c));
    // With no initial folder the file goes to \Temp. The number is still 0001, so the refused and
    // cancelled calls above used none up.
    EXPECT_EQ(u"\\Temp\\IMG_0001.png", std::u16string(c.szFile));
    EXPECT_TRUE(IsPicture(c.szFile));
}

TEST_P(CameraAndPicker, ThePickerAnswersTheChosenPictureOrCancel)
{
    SeedPictures();
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEEX o{};
    o.lStructSize = sizeof(o);
    o.lpstrFile = file;
    o.nMaxFile = MAX_PATH;
    o.ExFlags = OFN_EXFLAG_THUMBNAILVIEW;
    bool matched = false;
    std::thread user = User(u"PicturePickerWindow", [&] {
        matched = Matches("picker");
        // The selection starts on the first cell: two steps right go from Broken.jpg past Friend
        // 1.png to Friend 2.png.
        plat::InjectKeyPress(VK_RIGHT);
        plat::InjectKeyPress(VK_RIGHT);
        plat::InjectKeyPress(VK_RETURN);
    });
    ASSERT_TRUE(GetOpenFileNameEx(&o));
    user.join();
    EXPECT_TRUE(matched);
    // Sorted by name: Broken.jpg, Friend 1.png, Friend 2.png...
    EXPECT_EQ(u"\\My Documents\\My Pictures\\Friend 2.png", std::u16string(file));
    // Both offsets count characters from the start of file. The folder and its last backslash take
    // 26, so the name starts at 26 and "png" at 35.
    EXPECT_EQ(u"Friend 2.png", std::u16string(file + o.nFileOffset));
    EXPECT_EQ(u"png", std::u16string(file + o.nFileExtension));

    // A tap on a thumbnail chooses it.
    std::thread tap = User(u"PicturePickerWindow", [] {
        // The tap point is worked out from the icon size so that it hits the same cell at both
        // resolutions. For an icon 32 wide, unit is 4 and bar is 24, which gives the point (18,
        // 42).
        int unit = GetSystemMetrics(SM_CXICON) / 8;
        int bar = GetSystemMetrics(SM_CXICON) * 3 / 4;
        plat::InjectTap(unit * 2 + 10, bar + unit * 2 + 10);  // the first cell
    });
    ASSERT_TRUE(GetOpenFileNameEx(&o));
    tap.join();
    // A picture that cannot be decoded is still listed and can be chosen; the picker does not
    // vouch for the content.
    EXPECT_EQ(u"\\My Documents\\My Pictures\\Broken.jpg", std::u16string(file));

    // Cancel: FALSE, ERROR_CANCELLED, nothing in the buffer.
    std::thread cancel = User(u"PicturePickerWindow", [] { plat::InjectKeyPress(VK_F2); });
    // Cleared first, so ERROR_CANCELLED below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(GetOpenFileNameEx(&o));
    cancel.join();
    EXPECT_EQ(DWORD(ERROR_CANCELLED), GetLastError());
    EXPECT_EQ(0, file[0]);
}

TEST(Picker, WrongStructuresSmallBuffersAndScriptedAnswers)
{
    plat::testing::TempDevice device;
    CreateDirectoryW(u"\\My Documents", nullptr);
    CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr);
    {
        // The block closes the stream, so the picture is fully on disk before the picker looks for
        // it.
        std::vector<uint8_t> png = plat::pim::SampleAvatarPng(40, 40, 2);
        std::ofstream out(device.fs("My Documents/My Pictures/Me.png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Starts with a character so that the check after the cancelled call proves the buffer was
    // emptied.
    WCHAR file[MAX_PATH] = {u'x'};
    OPENFILENAMEEX o{};
    o.lStructSize = 84;  // the 32-bit device's size
    o.lpstrFile = file;
    o.nMaxFile = MAX_PATH;
    EXPECT_FALSE(GetOpenFileNameEx(&o));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    o.lStructSize = sizeof(o);
    // Nobody to answer: cancelled.
    EXPECT_FALSE(GetOpenFileNameEx(&o));
    EXPECT_EQ(DWORD(ERROR_CANCELLED), GetLastError());
    EXPECT_EQ(0, file[0]);
    // A file name as the setting answers in the user's place. Case is ignored in the match, and
    // the answer carries the file's own spelling, Me.png.
    ASSERT_TRUE(plat::SetDeviceSetting("picture_picker", "me.png"));
    ASSERT_TRUE(GetOpenFileNameEx(&o));
    EXPECT_EQ(u"\\My Documents\\My Pictures\\Me.png", std::u16string(file));
    // The path has 32 characters and needs 33 with its terminator.
    o.nMaxFile = 10;
    EXPECT_FALSE(GetOpenFileNameEx(&o));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // A filter that admits no picture there.
    o.nMaxFile = MAX_PATH;
    // Pairs of description and pattern, each ended by a null; the literal's own terminator
    // supplies the second null that ends the list. Me.png does not fit *.bmp, so even the scripted
    // answer fails.
    o.lpstrFilter = u"Bitmaps\0*.bmp\0";
    EXPECT_FALSE(GetOpenFileNameEx(&o));
}

}  // namespace
