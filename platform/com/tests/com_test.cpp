/*
 * Checks the COM layer through its public calls: apartment counting, object creation, task memory,
 * memory streams and the identity rules of its objects. The first tests each follow one scenario
 * step by step, so later expectations depend on the counts and stream positions left by earlier
 * lines. The parameterised test at the end takes its objects from a table, where each entry pairs
 * a maker function with the interfaces the object must offer. Each maker hands over exactly one
 * IUnknown reference, and the reference counts checked in that test rest on this.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imaging.h"
#include "objbase.h"
#include "pimstore.h"
#include "temp_device.h"
#include "test_pictures.h"
#include "windows.h"
#include "wmp.h"

namespace {

// {11111111-2222-3333-4444-555555555555}
constexpr GUID kNoSuchClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// The imaging factory's class and interface.
constexpr GUID kImagingClass = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kImagingIface = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Reads from the current position to the end and leaves the position there. The small buffer
// forces several reads: 11 bytes arrive as 3, 3, 3 and 2. The short read returns S_FALSE, which
// still counts as success, so it is the zero count of the next read that ends the loop.
std::string ReadAll(IStream* s)
{
    std::string out;
    char buf[3];
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got > 0) out.append(buf, got);
    return out;
}

LARGE_INTEGER Li(LONGLONG v)
{
    LARGE_INTEGER l;
    l.QuadPart = v;
    return l;
}

}  // namespace

TEST(Com, InitialisationCountsAndModes)
{
    // The initialisation count is per thread, so a new thread starts from zero whatever the test
    // runner's thread has done. The first expectation also needs that no other thread is in a
    // multithreaded apartment at that moment.
    std::thread([] {
        void* obj = nullptr;
        EXPECT_EQ(CO_E_NOTINITIALIZED,
                  CoCreateInstance(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj));
        // Serves just as a non-null reserved argument; its value is not read.
        int x;
        EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&x, COINIT_MULTITHREADED));
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // A refused mode does not raise the count. It stays at 2, which is why two calls of
        // CoUninitialize further down are enough.
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        EXPECT_EQ(REGDB_E_CLASSNOTREG,
                  CoCreateInstance(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj));
        EXPECT_EQ(nullptr, obj);
        // Another thread shares the process's multithreaded apartment.
        std::thread([] {
            void* o = nullptr;
            // This thread has not initialised anything. Getting as far as the class lookup, rather
            // than CO_E_NOTINITIALIZED, shows that the outer thread's apartment serves it.
            EXPECT_EQ(REGDB_E_CLASSNOTREG,
                      CoCreateInstance(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &o));
        }).join();
        CoUninitialize();
        CoUninitialize();
        // Both entries are undone, so the process has no multithreaded apartment left and creation
        // is refused again.
        EXPECT_EQ(CO_E_NOTINITIALIZED,
                  CoCreateInstance(kNoSuchClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj));
        // Once the count is back at zero the thread may choose the other mode, and from then on
        // the multithreaded one is the mismatch.
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
        CoUninitialize();  // one too many: harmless
    }).join();
}

TEST(Com, CreatesTheImagingFactoryByClassAndInterface)
{
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IUnknown* unk = nullptr;
    // The class and interface are given as the literals above and not by the header's names, so a
    // changed value in the header makes this creation fail.
    ASSERT_EQ(S_OK, CoCreateInstance(kImagingClass, nullptr, CLSCTX_INPROC_SERVER, kImagingIface,
                                     reinterpret_cast<void**>(&unk)));
    ASSERT_NE(nullptr, unk);
    IStream* wrong = nullptr;
    EXPECT_EQ(E_NOINTERFACE, unk->QueryInterface(IID_IStream, reinterpret_cast<void**>(&wrong)));
    EXPECT_EQ(nullptr, wrong);
    IUnknown* again = nullptr;
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    // Both pointers share one count: it was 2, this release leaves 1, and the next one destroys
    // the object.
    EXPECT_EQ(1u, again->Release());
    EXPECT_EQ(0u, unk->Release());
    void* obj = nullptr;
    // Any non-null outer pointer is refused before it is used, so the address of an int will do.
    int outer = 0;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(kImagingClass, reinterpret_cast<IUnknown*>(&outer),
                                                      CLSCTX_INPROC_SERVER, kImagingIface, &obj));
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(kImagingClass, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &obj));
    // The class exists, but a context without the in-process bit gives the same answer as an
    // unknown class.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kImagingClass, nullptr, CLSCTX_LOCAL_SERVER, kImagingIface, &obj));
    EXPECT_EQ(E_POINTER, CoCreateInstance(kImagingClass, nullptr, CLSCTX_INPROC_SERVER, kImagingIface, nullptr));
    CoUninitialize();
}

TEST(Com, TaskMemory)
{
    char* p = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(nullptr, p);
    // Four bytes include the terminator, so the string comparison after the block has grown checks
    // all that was stored.
    std::memcpy(p, "abc", 4);
    p = static_cast<char*>(CoTaskMemRealloc(p, 4000));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("abc", p);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

TEST(MemoryStream, ReadWriteSeekAndSize)
{
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    ISequentialStream* seq = nullptr;
    ASSERT_EQ(S_OK, s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)));
    // IStream derives from ISequentialStream, so both interfaces are expected at the same address.
    EXPECT_EQ(static_cast<ISequentialStream*>(s), seq);
    // The stream's own reference is what remains.
    EXPECT_EQ(1u, seq->Release());
    IClassFactory* cf = nullptr;
    EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&cf)));
    ULONG n = 0;
    ASSERT_EQ(S_OK, s->Write("hello world", 11, &n));
    EXPECT_EQ(11u, n);
    ULARGE_INTEGER pos;
    ASSERT_EQ(S_OK, s->Seek(Li(0), STREAM_SEEK_SET, &pos));
    EXPECT_EQ(0u, pos.QuadPart);
    EXPECT_EQ("hello world", ReadAll(s));
    char c;
    // The position is at the end, so even a single byte is a short read: S_FALSE with a count of
    // zero.
    EXPECT_EQ(S_FALSE, s->Read(&c, 1, &n));
    EXPECT_EQ(0u, n);

    // 11 bytes less 5 gives position 6, the start of "world".
    ASSERT_EQ(S_OK, s->Seek(Li(-5), STREAM_SEEK_END, &pos));
    EXPECT_EQ(6u, pos.QuadPart);
    // 6 - 7 would be -1. This refusal and the next one must leave the position at 6, because the
    // following write relies on it to replace the "w".
    EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(Li(-7), STREAM_SEEK_CUR, &pos));
    EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(Li(0), 7, &pos));
    ASSERT_EQ(S_OK, s->Write("W", 1, nullptr));
    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(S_OK, s->Seek(Li(13), STREAM_SEEK_SET, nullptr));
    // The stream had 11 bytes, so offsets 11 and 12 become zeros, this byte goes to offset 13 and
    // the size becomes 14.
    ASSERT_EQ(S_OK, s->Write("!", 1, nullptr));
    STATSTG st;
    ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(14u, st.cbSize.QuadPart);
    EXPECT_EQ(DWORD(STGTY_STREAM), st.type);
    s->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    // The length is passed explicitly, since the string would otherwise end at the first embedded
    // zero.
    EXPECT_EQ(std::string("hello World\0\0!", 14), ReadAll(s));

    ULARGE_INTEGER size;
    size.QuadPart = 5;
    // Cutting to 5 bytes leaves the position at 14, so the stream has to be rewound before it is
    // read.
    ASSERT_EQ(S_OK, s->SetSize(size));
    s->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ("hello", ReadAll(s));
    // 2^40 is far above the 2^31 limit, so it is refused by the size check without trying to
    // allocate.
    size.QuadPart = ULONGLONG(1) << 40;
    EXPECT_EQ(STG_E_MEDIUMFULL, s->SetSize(size));
    EXPECT_EQ(0u, s->Release());
}

TEST(MemoryStream, ClonesShareBytesNotPosition)
{
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    s->Write("abcdef", 6, nullptr);
    s->Seek(Li(2), STREAM_SEEK_SET, nullptr);
    IStream* c = nullptr;
    ASSERT_EQ(S_OK, s->Clone(&c));
    // The clone starts at its source's position, 2, and reading it to the end does not move the
    // source.
    EXPECT_EQ("cdef", ReadAll(c));
    c->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    c->Write("XY", 2, nullptr);
    // The clone has overwritten offsets 0 and 1, but this stream still stands at 2 and so reads
    // what follows them.
    EXPECT_EQ("cdef", ReadAll(s));
    s->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ("XYcdef", ReadAll(s));
    s->Release();
    // The clone keeps the bytes alive.
    c->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ("XYcdef", ReadAll(c));

    IStream* d = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &d));
    c->Seek(Li(1), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER want, rd, wr;
    // From position 1 of "XYcdef", three bytes are "Ycd". The copy moves the source to 4, which
    // leaves "ef" for the last read.
    want.QuadPart = 3;
    ASSERT_EQ(S_OK, c->CopyTo(d, want, &rd, &wr));
    EXPECT_EQ(3u, rd.QuadPart);
    EXPECT_EQ(3u, wr.QuadPart);
    d->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ("Ycd", ReadAll(d));
    EXPECT_EQ("ef", ReadAll(c));
    // Copying a stream into its own clone works and does not deadlock.
    IStream* e = nullptr;
    // The source was just read to its end, so the clone starts at 6. The source is then rewound,
    // and the request for 100 bytes is cut to the 6 there are. They land behind the originals,
    // making 12 bytes in the shared block.
    ASSERT_EQ(S_OK, c->Clone(&e));
    c->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    want.QuadPart = 100;
    ASSERT_EQ(S_OK, c->CopyTo(e, want, &rd, &wr));
    EXPECT_EQ(6u, rd.QuadPart);
    e->Seek(Li(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ("XYcdefXYcdef", ReadAll(e));
    e->Release();
    d->Release();
    c->Release();
    EXPECT_EQ(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
}

namespace {

// One object of the layer and the interfaces it offers.
struct ComCase {
    const char* name;
    std::function<IUnknown*()> make;  // a new reference
    // Interfaces expected besides IUnknown, which the test asks for separately.
    std::vector<const IID*> offered;
};

// Trades a typed reference for an IUnknown one: the query adds a reference and the release drops
// the old one, so the caller ends up with exactly one. Null passes through, which lets a maker
// whose earlier step failed show up as a null object in the test.
template <typename T>
IUnknown* Unknown(T* p)
{
    IUnknown* u = nullptr;
    if (p) {
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
        p->Release();
    }
    return u;
}

// The caller owns the returned reference. Null means that creating the application or logging on
// failed.
IPOutlookApp* LoggedOnApp()
{
    IPOutlookApp* app = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                reinterpret_cast<void**>(&app))) ||
        FAILED(app->Logon(0)))
        return nullptr;
    return app;
}

// The item and the contact are one object seen through two interfaces. After the contact pointer
// is released, the returned reference keeps it alive.
IItem* NewContactItem(IPOutlookApp* app)
{
    IContact* c = nullptr;
    if (FAILED(app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c)))) return nullptr;
    IItem* item = nullptr;
    c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
    c->Release();
    return item;
}

// The parameter is an index into Cases(). As a member, device_ exists before SetUp runs and is
// destroyed after TearDown, so it spans the whole time COM is initialised.
class ComObjects : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
    plat::testing::TempDevice device_;
};

// Building the table just stores names, functions and interface addresses. The objects themselves
// are made when a test calls make, after SetUp has initialised COM, so the table's size can be
// asked for earlier.
const std::vector<ComCase>& Cases()
{
    static const std::vector<ComCase> cases = {
        {"imaging factory",
         [] {
             IImagingFactory* f = nullptr;
             CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                              reinterpret_cast<void**>(&f));
             return Unknown(f);
         },
         {&IID_IImagingFactory}},
        {"image",
         [] {
             IImagingFactory* f = nullptr;
             CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                              reinterpret_cast<void**>(&f));
             const std::vector<uint8_t> png = imaging_test::EncodePng(2, 2, std::vector<uint8_t>(16, 0x80));
             IImage* image = nullptr;
             if (f) f->CreateImageFromBuffer(png.data(), UINT(png.size()), BufferDisposalFlagNone, &image);
             // The factory goes first, so the image has to live without the maker's reference to
             // it.
             if (f) f->Release();
             return Unknown(image);
         },
         {&IID_IImage}},
        {"memory stream",
         [] {
             IStream* s = nullptr;
             CreateStreamOnHGlobal(nullptr, TRUE, &s);
             return Unknown(s);
         },
         {&IID_IStream, &IID_ISequentialStream}},
        {"media player",
         [] {
             IWMPPlayer* p = nullptr;
             CoCreateInstance(CLSID_WindowsMediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IWMPPlayer,
                              reinterpret_cast<void**>(&p));
             return Unknown(p);
         },
         {&IID_IWMPPlayer, &IID_IWMPCore, &IID_IWMPSettings, &IID_IWMPControls}},
        {"contacts application", [] { return Unknown(LoggedOnApp()); }, {&IID_IPOutlookApp, &IID_IPOutlookApp2}},
        {"contacts folder",
         [] {
             IPOutlookApp* app = LoggedOnApp();
             IFolder* folder = nullptr;
             // Each step runs only if the one before gave a pointer, so a failure anywhere ends as
             // a null folder.
             if (app) app->GetDefaultFolder(olFolderContacts, &folder);
             if (app) app->Release();
             return Unknown(folder);
         },
         {&IID_IFolder, &IID_IItem}},
        {"contacts collection",
         [] {
             IPOutlookApp* app = LoggedOnApp();
             IFolder* folder = nullptr;
             IPOutlookItemCollection* items = nullptr;
             if (app) app->GetDefaultFolder(olFolderContacts, &folder);
             if (folder) folder->get_Items(&items);
             // The references used on the way are dropped here, because the test expects the final
             // release of the collection to return zero.
             if (folder) folder->Release();
             if (app) app->Release();
             return Unknown(items);
         },
         {&IID_IPOutlookItemCollection, &IID_IPOlItems2}},
        {"contact",
         [] {
             IPOutlookApp* app = LoggedOnApp();
             IItem* item = app ? NewContactItem(app) : nullptr;
             if (app) app->Release();
             return Unknown(item);
         },
         {&IID_IContact, &IID_IItem}},
        {"contact picture stream",
         [] {
             IPOutlookApp* app = LoggedOnApp();
             IItem* item = app ? NewContactItem(app) : nullptr;
             IStream* stream = nullptr;
             if (item) item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream);
             // The stream is the one reference handed on; those to its contact and application are
             // given up before the test uses it.
             if (item) item->Release();
             if (app) app->Release();
             return Unknown(stream);
         },
         {&IID_IStream, &IID_ISequentialStream}},
    };
    return cases;
}

// Collects one reference per offered interface, then checks the COM identity rules across them:
// the same IUnknown from each, each reachable from each other, and one shared count. The order
// matters, since the count expectations assume that every temporary reference has been released.
TEST_P(ComObjects, OneIdentityAndOneCountForEveryInterface)
{
    const ComCase& c = Cases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    IUnknown* object = c.make();
    ASSERT_NE(nullptr, object);
    std::vector<IUnknown*> faces;
    for (const IID* iid : c.offered) {
        void* p = nullptr;
        ASSERT_EQ(S_OK, object->QueryInterface(*iid, &p));
        ASSERT_NE(nullptr, p);
        // COM interfaces all begin with the IUnknown methods, so the raw pointer can be used as
        // one whatever interface it stands for. The reference is held until the end of the test.
        faces.push_back(static_cast<IUnknown*>(p));
    }
    // Asked through any of them, IUnknown is the same pointer, and each answers every other.
    for (IUnknown* face : faces) {
        IUnknown* identity = nullptr;
        ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        EXPECT_EQ(object, identity);
        identity->Release();
        for (const IID* iid : c.offered) {
            void* p = nullptr;
            EXPECT_EQ(S_OK, face->QueryInterface(*iid, &p));
            if (p) static_cast<IUnknown*>(p)->Release();
        }
    }
    // One count: the object, plus one per interface asked for.
    const ULONG count = ULONG(1 + faces.size());
    // Adding through the last interface and releasing through the first shows whether they share a
    // count. For the memory stream, with two interfaces, count is 3: the add returns 4 and the
    // release 3.
    EXPECT_EQ(count + 1, faces.back()->AddRef());
    EXPECT_EQ(count, faces.front()->Release());
    // What it does not offer is refused, leaving a null pointer.
    void* none = reinterpret_cast<void*>(1);
    // The pointer starts out non-null, so a refusal that failed to clear it would be noticed.
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
    for (IUnknown* face : faces) face->Release();
    // Zero also shows that the maker left no extra reference behind.
    EXPECT_EQ(0u, object->Release());
}

INSTANTIATE_TEST_SUITE_P(Layer, ComObjects, ::testing::Range(0, int(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "memory stream" becomes "memory_stream". Names in the table must
                             // stay distinct after this change.
                             std::string name = Cases()[size_t(info.param)].name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
