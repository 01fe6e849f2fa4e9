// Test support: the text messages of the device's Sent folder, as the store lists them.
#pragma once

#include <cstdint>
#include <vector>

#include "sms_store.h"

namespace plat::testing {

inline std::vector<plat::mapi::Message> SentMessages()
{
    std::vector<plat::mapi::Message> out;
    auto store = plat::mapi::MessageStore::Current();
    std::vector<int64_t> ids;
    if (!store || FAILED(store->List(plat::mapi::kSmsStore, plat::mapi::Folder::kSent, true, &ids))) return out;
    for (int64_t id : ids) {
        plat::mapi::Message m;
        if (SUCCEEDED(store->Load(id, &m))) out.push_back(m);
    }
    return out;
}

}  // namespace plat::testing
