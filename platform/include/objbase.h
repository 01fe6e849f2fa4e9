// COM basics: IUnknown, streams, class creation.
#pragma once

#include "windef.h"
#include "winerror.h"

#define STDMETHODCALLTYPE
// STDMETHODCALLTYPE is defined as nothing, so methods get the compiler's default calling
// convention; a declaration and its override must still agree on the return type, HRESULT here.
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
// The method name is parenthesised and the parameter list follows the macro:
// STDMETHOD(Commit)(DWORD f) PURE becomes virtual HRESULT Commit(DWORD f) = 0.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0
#define THIS_
#define THIS void
// A struct makes members and bases public by default. Being a macro, it also replaces the word
// interface in all code after this include.
#define interface struct
#define DECLARE_INTERFACE(iface) interface iface
#define DECLARE_INTERFACE_(iface, base) interface iface : public base

// Interface ids are attached to the interface type so that __uuidof-style lookups work.
template <typename T>
struct PlatInterfaceId;
// Specialises a template of the global namespace, so use it there, once per interface and after
// the interface is defined. The primary template has no body, so asking for the id of an
// undeclared interface fails at compile time.
#define PLAT_DECLARE_IID(iface, iidname)            \
    template <>                                     \
    struct PlatInterfaceId<iface> {                 \
        static const IID& Get() { return iidname; } \
    }
// Takes an interface type, not an expression or a pointer variable.
#define __uuidof(iface) (PlatInterfaceId<iface>::Get())

typedef enum tagCOINIT {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
} COINIT;

typedef enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_INPROC = 0x3,
    // A bit mask: 0x17 is 0x1, 0x2 and 0x4 plus 0x10, a bit without a name here.
    CLSCTX_ALL = 0x17,
} CLSCTX;

// {00000000-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// {0000000C-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
// {00020400-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// {00000001-0000-0000-C000-000000000046}
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// A successful QueryInterface adds a reference that the caller must Release. The virtual
// destructor lets ComObject::Release destroy the whole object with delete this; holders of an
// interface pointer call Release and never delete it.
interface IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
PLAT_DECLARE_IID(IUnknown, IID_IUnknown);

typedef enum tagSTREAM_SEEK {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
} STREAM_SEEK;

typedef enum tagSTGTY {
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
} STGTY;

typedef enum tagSTATFLAG {
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
} STATFLAG;

// Zero, so it cannot be tested with a bitwise and; read access is the absence of the write and
// read-write bits.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_CREATE 0x00001000L

// By COM convention pwcsName is allocated for the caller, who frees it with CoTaskMemFree;
// STATFLAG_NONAME asks Stat to leave the name out.
typedef struct tagSTATSTG {
    LPWSTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
} STATSTG;

interface ISequentialStream : public IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};
PLAT_DECLARE_IID(ISequentialStream, IID_ISequentialStream);

// The id declared below covers IStream alone. An object that must also answer for
// ISequentialStream lists it as a base, as in Exposes<IStream, ISequentialStream>.
interface IStream : public ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
    STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
    STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
    STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;
PLAT_DECLARE_IID(IStream, IID_IStream);

interface IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
    STDMETHOD(LockServer)(BOOL lock) PURE;
};
PLAT_DECLARE_IID(IClassFactory, IID_IClassFactory);

// Each successful call, S_FALSE included, is balanced by one CoUninitialize on the same thread.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// ppv is untyped, so the compiler cannot check that riid matches the pointer type receiving the
// result.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv);
LPVOID CoTaskMemAlloc(SIZE_T cb);
// The block may move, so the old pointer is dead after success; when growing fails, the old block
// stays valid and still has to be freed.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
// A stream over a growable block of memory; the block is freed with the stream when
// delete_on_release is TRUE.
HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL delete_on_release, LPSTREAM* ppstm);
