// Platform-internal: reference counting and QueryInterface for every COM object of the layer.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "../objbase.h"

namespace plat {

// An interface an object implements, answered also under the ids of the interfaces it derives
// from (IStream is asked for as ISequentialStream too).
template <typename Iface, typename... Bases>
struct Exposes {
    static_assert((std::is_base_of_v<Bases, Iface> && ...), "an exposed base must be a base of the interface");
    using Interface = Iface;
    static bool Answers(REFIID riid) { return riid == __uuidof(Iface) || ((riid == __uuidof(Bases)) || ...); }
};

namespace com_detail {
template <typename T>
struct Exposed {
    using type = Exposes<T>;
};
template <typename Iface, typename... Bases>
struct Exposed<Exposes<Iface, Bases...>> {
    using type = Exposes<Iface, Bases...>;
};
template <typename T>
using ExposedOf = typename Exposed<T>::type;
template <typename First, typename...>
struct FirstOf {
    using type = First;
};
}  // namespace com_detail

// An object implementing each of `Entries` (an interface, or Exposes<interface, bases...>):
// one identity and one reference count for all of them. IUnknown is the first interface.
// Made with a count of 1; deleted by its last Release.
template <typename... Entries>
class ComObject : public com_detail::ExposedOf<Entries>::Interface... {
    using Primary = typename com_detail::ExposedOf<typename com_detail::FirstOf<Entries...>::type>::Interface;

public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown ? static_cast<Primary*>(this) : Find(riid);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;

private:
    void* Find(REFIID riid)
    {
        void* found = nullptr;
        ((found = found ? found
                  : com_detail::ExposedOf<Entries>::Answers(riid)
                      ? static_cast<void*>(static_cast<typename com_detail::ExposedOf<Entries>::Interface*>(this))
                      : nullptr),
         ...);
        return found;
    }

    std::atomic<ULONG> refs_{1};
};

// Hands a new object out under `riid` (the creation functions' tail): null or an object
// without that interface fails and leaves nothing behind.
template <typename Object>
HRESULT HandOut(Object* object, REFIID riid, void** ppv)
{
    if (!ppv) {
        if (object) object->Release();
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace plat
