// Helpers shared by the device tool's registry and state commands.
#pragma once

#include <cstdio>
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
// A value's data as one line of text (lists, info) or as `registry get` prints it.
std::string FormatValue(DWORD type, const std::vector<BYTE>& data, bool for_list);

// Text from the network or a store made safe for a terminal: each control character (C0, DEL,
// C1) shown as \xNN; `keep_lines` keeps line breaks and tabs as they are.
std::string Printable(const std::u16string& text, bool keep_lines = false);
std::string Printable(const std::string& utf8, bool keep_lines = false);

// Prints one error line for the tool and answers exit code 1.
int Fail(const std::string& message);
int UsageError(const std::string& command, const std::string& message);

// The device directory named by --device or $DORVANE_DEVICE, else ./device (not created).
std::string NamedDevice();
// False, with an error printed, when no device exists there yet.
bool RequireDevice();

// Registry error codes in words.
std::string RegistryErrorText(LONG code);

}  // namespace devicetool
