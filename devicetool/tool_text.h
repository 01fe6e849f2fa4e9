// Helpers shared by the device tool's registry and state commands.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace devicetool {

// "HKLM\\System\\State" -> HKEY_LOCAL_MACHINE and "System\\State"; false for an unknown hive.
bool ParseRegistryPath(const std::string& text, HKEY* root, std::u16string* path);
const char* HiveName(HKEY root);
// REG_SZ, sz, dword... -> the type; false when unknown.
bool ParseValueType(const std::string& text, DWORD* type);
std::string TypeName(DWORD type);
// Decimal, 0x hexadecimal or a negative 32-bit number.
bool ParseDword(const std::string& text, DWORD* value);
// A value's data as one line of text (lists, info) or as `registry get` prints it; texts made
// printable.
std::string FormatValue(DWORD type, const std::vector<BYTE>& data, bool for_list);

// Text from the network or a store made safe for a terminal: each control character (C0, DEL,
// C1) shown as \xNN and each direction mark or override (U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) as \uNNNN; `keep_lines` keeps line breaks and tabs as they are.
std::string Printable(const std::u16string& text, bool keep_lines = false);
std::string Printable(const std::string& utf8, bool keep_lines = false);
bool IsDirectionMark(char16_t c);

// Prints one error line for the tool (made printable: it quotes arguments) and answers exit
// code 1.
int Fail(const std::string& message);
int UsageError(const std::string& command, const std::string& message);

// The device directory named by --device or $DORVANE_DEVICE, else ./device (not created).
std::string NamedDevice();
// False, with an error printed, when no device exists there yet.
bool RequireDevice();
// False, with an error printed, when the device's registry cannot be read at all.
bool RequireRegistry();

// Registry error codes in words, with the code and, for a registry that cannot be used, why:
// "the disk is full (registry error 112)".
std::string RegistryErrorText(LONG code);
// An HRESULT of the device's stores in words, with its code: "the disk is full (0x80070070)".
std::string HresultText(HRESULT hr);

// Reads state values for a listing: a value that is missing (or of another type) is not set;
// any other failure is kept, the first one, for Done() to report.
// A state value as the listings show it: quoted text made printable, a number, or "(not set)".
std::string ShownText(const std::optional<std::u16string>& text);
std::string ShownNumber(const std::optional<DWORD>& value, bool as_signed = false);

class RegistryReader {
public:
    std::optional<DWORD> Dword(HKEY root, LPCWSTR path, LPCWSTR name);
    std::optional<std::u16string> Text(HKEY root, LPCWSTR path, LPCWSTR name);
    // True for a value read; false for one not set, and for a failure, which is kept.
    bool Check(HRESULT hr, LPCWSTR name);
    bool failed() const { return !error_.empty(); }
    // 0, or 1 with the first failure printed.
    int Done();

private:
    std::string error_;
};

}  // namespace devicetool
