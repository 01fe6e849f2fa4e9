// What the Dialcore scenario tests read back from a simulated phone: its windows, what rings,
// the phone's state and its call log.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "BlockList.h"
#include "CallOptionList.h"
#include "QorStrings.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "registry_values.h"
#include "wait.h"

namespace dialcore_scenario {

inline constexpr char16_t kInCallClass[] = u"ClassCheekGuard";
inline constexpr char16_t kMainClass[] = u"ClassDialcore";

// The first window of `windows` (one look at the device's windows) of that class and title.
inline std::optional<plat::WindowInfo> FindWindowInfo(const std::vector<plat::WindowInfo>& windows,
                                                      const char16_t* className, const char16_t* title = nullptr)
{
    for (const plat::WindowInfo& w : windows)
        if (w.class_name == className && (!title || w.title == title)) return w;
    return std::nullopt;
}

inline std::optional<plat::WindowInfo> FindWindowInfo(const char16_t* className, const char16_t* title = nullptr)
{
    return FindWindowInfo(plat::ListWindows(), className, title);
}

inline bool WindowShown(const char16_t* className, const char16_t* title = nullptr)
{
    auto w = FindWindowInfo(className, title);
    return w && w->visible;
}

// A Dialcore other than the process `old` runs and its start-up is over: its windows exist and
// it waits in its loop. Its process id goes to *pid.
inline ::testing::AssertionResult DialcoreStarted(int old, int* pid)
{
    if (!plat::testing::WaitFor([&] {
            auto main = FindWindowInfo(kMainClass);
            if (!main || main->pid == old || !FindWindowInfo(kInCallClass)) return false;
            *pid = main->pid;
            return true;
        }))
        return ::testing::AssertionFailure() << "Dialcore was not started";
    auto main = FindWindowInfo(kMainClass);
    if (!main || !plat::testing::WaitIdle(main->hwnd))
        return ::testing::AssertionFailure() << "Dialcore's start-up never ended";
    return ::testing::AssertionSuccess();
}

// The suite's ring sounds; its sound file goes to *sound.
inline bool RingsSuiteSound(std::u16string* sound = nullptr)
{
    for (const plat::SoundEvent& e : plat::PlayingSounds())
        if (e.category == u"RingToneKuvo") {
            if (sound) *sound = e.sound;
            return true;
        }
    return false;
}

inline int SuiteRingStarts()
{
    int n = 0;
    for (const plat::SoundEvent& e : plat::SoundEvents())
        if (e.play && e.category == u"RingToneKuvo") ++n;
    return n;
}

// The calls the phone has logged (each is logged when it ends), newest first.
inline std::vector<plat::phone::CallRecord> LoggedCalls()
{
    std::vector<plat::phone::CallRecord> calls;
    plat::phone::ListCalls(&calls);
    return calls;
}

inline DWORD PhoneStatus()
{
    return plat::testing::RegistryDword(u"System\\State\\Phone", u"Status", 0, HKEY_LOCAL_MACHINE);
}

// The platform's own ring script ("a" while the suite rings in its place).
inline std::u16string RingTone0Script()
{
    return plat::testing::RegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Script", HKEY_CURRENT_USER, u"");
}

// Puts a whole number (its digits) on the block list; false when it could not be saved.
inline bool BlockNumber(const char16_t* digits)
{
    CBlockList list(CQorStrings::Instance());
    BlockEntry* entry = InitBlockEntry(new BlockEntry());
    entry->kind = BLOCK_NUMBER;
    wcscpy(entry->text, digits);
    return list.Add(entry) == REC_SAVED;
}

// A calling rule that never lets the contact `oid` ring; false when it could not be saved.
inline bool NeverAllow(LONG oid, const char16_t* displayName)
{
    CCallOptionList rules(CQorStrings::Instance());
    CallOption rule;
    InitCallOption(&rule);
    rule.kind = CO_AllowContactNever;
    wcscpy(rule.text, displayName);
    rule.oid = DWORD(oid);
    return rules.Add(&rule) == REC_SAVED;
}

}  // namespace dialcore_scenario
