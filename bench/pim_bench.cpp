// The contacts store with 5,000 contacts: opening the folder and filling every contact summary
// (without pictures), against reading the store's files, and finding a contact by a caller's
// number, against a frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PoomContacts.h"
#include "QorStrings.h"
#include "many_contacts.h"
#include "plat/device.h"
#include "reference.h"
#include "temp_device.h"

namespace {

constexpr int kContacts = 5000;

// One device with the contacts, made once for the whole program.
class Store {
public:
    static Store& Get()
    {
        static Store store;
        return store;
    }
    IPOutlookApp* app() { return app_; }

private:
    Store()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                         reinterpret_cast<void**>(&app_));
        app_->Logon(0);
        bench::AddManyContacts(app_, kContacts);
    }
    plat::testing::TempDevice device_;
    IPOutlookApp* app_ = nullptr;
};

void BM_OpenFolderAndFillEverySummary(benchmark::State& state)
{
    Store::Get();
    const double ns = bench::TimedLoop(state, [&] {
        CPoomContacts* poom = CPoomContacts::Instance();
        int n = poom->GetCount();
        ContactSummary summary;
        int filled = 0;
        for (int i = 1; i <= n; ++i) {
            IContact* c = poom->GetItemAt(i);
            filled += poom->FillSummary(c, &summary, FALSE, 0, 0, 0);
            if (c) c->Release();
        }
        if (filled != kContacts) state.SkipWithError("not every summary was filled");
        CPoomContacts::Release();
    });
    // Against reading as many bytes as the store's files hold (the database and its write-ahead
    // log), from a copy: opening the store's own files here would drop the database's locks.
    const std::string db = plat::DeviceDir() + "/pim.vol";
    auto size = [](const std::string& path) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(path, ec);
        return ec ? size_t(0) : size_t(n);
    };
    const size_t bytes = size(db) + size(db + "-wal");
    bench::ReportAgainst(state, "read", bench::FileReadNanos(std::vector<uint8_t>(bytes, 0x5A).data(), bytes), ns);
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_OpenFolderAndFillEverySummary)->Unit(benchmark::kMillisecond);

void BM_FindMatchingContactByNumber(benchmark::State& state)
{
    IPOutlookApp* app = Store::Get().app();
    std::vector<std::u16string> numbers;
    for (int i = 0; i < 64; ++i) {
        // The forms a caller id takes: bare digits of an existing number.
        std::string n = bench::ContactNumber((i * 131) % kContacts);
        std::string digits;
        for (char ch : n)
            if (ch >= '0' && ch <= '9') digits += ch;
        numbers.push_back(bench::Wide(digits));
    }
    size_t k = 0;
    const double ns = bench::TimedLoop(state, [&] {
        IItem* item = nullptr;
        CEPROPID prop = 0;
        HRESULT hr = FindMatchingContact(app, numbers[k++ % numbers.size()].c_str(), 0x80000004, &item, &prop);
        if (hr != S_OK || !item) state.SkipWithError("a number was not found");
        if (item) item->Release();
    });
    bench::VsFrame(state, ns);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMatchingContactByNumber)->Unit(benchmark::kMicrosecond);

}  // namespace
