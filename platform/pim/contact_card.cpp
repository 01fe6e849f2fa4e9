#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "pim_device.h"
#include "pim_store.h"
#include "plat/device.h"
#include "winerror.h"

namespace plat::pim {

void SetRemoteOrigin(bool remote) { Store::SetOrigin(remote ? ChangeOrigin::kRemote : ChangeOrigin::kLocal); }

namespace {
std::string LogPath() { return plat::DeviceDir() + "/run/contact-card.log"; }
}  // namespace

HRESULT ShowContactCard(const char* what, DWORD oid, HWND owner)
{
    plat::EnsureDevice();
    if (FILE* f = std::fopen(LogPath().c_str(), "a")) {
        std::fprintf(f, "%s %u\n", what, unsigned(oid));
        std::fclose(f);
    }
    const char* env = std::getenv("DORVANE_CONTACT_CARD_ANSWER");
    std::string answer = env && *env ? env : plat::GetDeviceSetting("contact_card", "ok");
    if (answer == "cancel") return S_FALSE;
    if (answer == "fail") return E_FAIL;
    return S_OK;
}

std::vector<std::string> ContactCardLog()
{
    std::vector<std::string> lines;
    std::ifstream in(LogPath());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace plat::pim
