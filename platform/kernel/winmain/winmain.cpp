// The host entry point of every device program: set up the process, then WinMain.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/device.h"
#include "plat/process.h"
#include "windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

namespace {

// The heap a program starts on, taken from the system in one step.
constexpr size_t kStartHeap = size_t(4) << 20;

// Gives the heap its first kStartHeap bytes at once, their pages made present by one call: a
// program's start would otherwise fault them in a page at a time as it fills them, and each
// fault costs many times a page made present in bulk. Blocks up to that size come from the
// heap and what is freed stays for reuse up to twice that, so the pages are used again rather
// than handed back and faulted in anew. Where the kernel cannot make pages present in bulk,
// they come one fault at a time as before.
void TakeStartHeap()
{
    mallopt(M_MMAP_THRESHOLD, int(kStartHeap + (size_t(1) << 20)));
    mallopt(M_TRIM_THRESHOLD, int(kStartHeap * 2));
    void* block = std::malloc(kStartHeap);
    if (!block) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(block) + kStartHeap) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    std::free(block);
}

}  // namespace

int main(int argc, char** argv)
{
    TakeStartHeap();
    plat::InitProcess(argc, argv);
    std::string error;
    if (!plat::EnsureDevice(&error)) {
        std::fprintf(stderr, "%s: %s\n", plat::ProgramName().c_str(), error.c_str());
        return 1;
    }
    return WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), 5 /* SW_SHOW */);
}
