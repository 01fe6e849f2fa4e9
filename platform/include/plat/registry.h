// Platform-internal: the registry store behind winreg.h, and the change reports that the
// registry sends after each committed value change so that every process's broker
// registrations see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../windef.h"

namespace plat {

// Folds one character for name comparison: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic upper-case letters map to lower case; everything else is unchanged.
char16_t FoldNameChar(char16_t c);
// Folds a name; key paths also lose empty components ("a\\\\b\\" is "a\\b").
std::u16string FoldName(const std::u16string& name);
std::u16string FoldKeyPath(const std::u16string& path);

// State of this process's registry database: ERROR_SUCCESS, or the error every registry
// call answers (ERROR_REGISTRY_CORRUPT for a damaged registry.db, ERROR_CANTOPEN...) with a
// message that says what is wrong and what to do.
LONG RegistryStatus(std::string* message = nullptr);

// One value read with the change sequence number current at the time of the read.
// Predefined roots only (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT).
struct RegistryValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};
LONG ReadRegistryValue(HKEY root, const std::u16string& key_path, const std::u16string& value_name,
                       RegistryValue* value, uint64_t* sequence);

// A committed change of one value. Sequence numbers grow by one per change, device-wide.
struct RegistryChange {
    uint32_t root = 0;          // low 32 bits of the predefined root handle
    std::u16string key_fold;    // folded key path below the root
    std::u16string value_fold;  // folded value name ("" for the default value)
    uint64_t sequence = 0;
    bool deleted = false;
    bool data_omitted = false;  // too large to carry: read the value again
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Change reports travel as datagrams to the processes that hold broker registrations. Such a
// process binds its socket with BindRegistryNotifySocket and then creates the marker file
// <RegistryNotifyDir()>/<pid> (and says so with NoteRegistryListenersChanged); writers send one report per committed change to every marked
// process and remove the markers and sockets of processes that are gone. The sockets are files
// of the device's run/ folder, so only the device's owner can reach or take them.
std::string RegistryNotifyDir();
std::string RegistryNotifySocketPath(int pid);
// Bind (replacing a stale socket of the same process id) or connect a datagram socket to the
// change socket of process `pid`; false with errno set on failure.
bool BindRegistryNotifySocket(int fd, int pid);
bool ConnectRegistryNotifySocket(int fd, int pid);
std::vector<BYTE> EncodeRegistryChange(const RegistryChange& change);
bool DecodeRegistryChange(const BYTE* bytes, size_t size, RegistryChange* change);
// A marker or socket of the folder came or went: writers read the folder again before their
// next report (they keep the listeners they found until then).
void NoteRegistryListenersChanged();
// Sends a change report to every socket of the folder (the registry calls this after commit).
void BroadcastRegistryChange(const RegistryChange& change);

}  // namespace plat
