// Platform-internal: reference counting and QueryInterface for the layer's COM objects.
#pragma once

#include <atomic>

#include "../objbase.h"

namespace plat {

// An object implementing `Iface`; it answers IUnknown and Iface, and whatever Supports adds
// (the interfaces Iface derives from). Made with a count of 1; deleted by its last Release.
template <typename Iface>
class ComObject : public Iface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Iface) || Supports(riid)) {
            *ppv = static_cast<Iface*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual bool Supports(REFIID riid) const { return false; }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace plat
