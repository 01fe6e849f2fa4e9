// COM runtime: apartments, in-process class creation, task memory.
#include <atomic>
#include <cstdlib>

#include "objbase.h"
#include "plat/com_classes.h"

#include "imaging.h"
#include "pimstore.h"

namespace {

// Per-thread initialisation: the apartment mode and how often it was entered.
thread_local int t_init_count = 0;
// Meaningful while t_init_count is above zero. CoUninitialize leaves the old value behind, and the
// next first entry overwrites it.
thread_local DWORD t_mode = 0;
// Threads with an active multithreaded apartment; while there is one, every thread of the
// process may create objects (the implicit multithreaded apartment).
std::atomic<int> g_mta_threads{0};

// {6BF52A52-394A-11D3-B153-00C04F79FAA6}
constexpr GUID kClsidMediaPlayer = {0x6BF52A52, 0x394A, 0x11D3, {0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6}};

using Creator = HRESULT (*)(REFIID, void**);

Creator FindCreator(REFCLSID clsid)
{
    if (clsid == CLSID_ImagingFactory) return plat::CreateImagingFactory;
    if (clsid == CLSID_Application) return plat::CreatePimApplication;
    if (clsid == kClsidMediaPlayer) return plat::CreateMediaPlayer;
    return nullptr;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit)
{
    if (reserved) return E_INVALIDARG;
    const DWORD mode = coinit & COINIT_APARTMENTTHREADED;
    if (coinit & ~DWORD(COINIT_APARTMENTTHREADED | 0x4 | 0x8)) return E_INVALIDARG;
    if (t_init_count > 0) {
        if (mode != t_mode) return RPC_E_CHANGED_MODE;
        ++t_init_count;
        return S_FALSE;
    }
    t_mode = mode;
    t_init_count = 1;
    // Counted once per thread, on the first entry. Nested entries change just t_init_count, and
    // CoUninitialize takes this back when that count returns to zero.
    if (mode == COINIT_MULTITHREADED) ++g_mta_threads;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (t_init_count == 0) return;
    if (--t_init_count == 0 && t_mode == COINIT_MULTITHREADED) --g_mta_threads;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A thread that has not initialised still passes while another thread holds a multithreaded
    // apartment.
    if (t_init_count == 0 && g_mta_threads.load() == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    Creator create = FindCreator(rclsid);
    if (!create) return REGDB_E_CLASSNOTREG;
    return create(riid, ppv);
}

// malloc(0) may return null, which a caller would take for lack of memory, so one byte is asked
// for instead.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (!pv) return CoTaskMemAlloc(cb);
    // Here the null result means that the block was freed, not that the call failed.
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    // If this returns null, the old block is untouched and still the caller's to free.
    return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
