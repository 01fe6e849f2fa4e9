// JSON output of the device tool's listing commands (--json).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devicetool {

// Writes one JSON value: objects and arrays nest, commas and quoting come by themselves.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A member of the object being written.
    JsonWriter& Field(std::string_view key, std::string_view utf8) { return Key(key).String(utf8); }
    JsonWriter& Field(std::string_view key, const char* utf8) { return Key(key).String(utf8); }
    JsonWriter& Field(std::string_view key, int64_t value) { return Key(key).Number(value); }
    JsonWriter& Field(std::string_view key, int value) { return Key(key).Number(value); }
    JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }

    const std::string& Text() const { return out_; }
    // Prints the value and a new line on standard output.
    void Print() const;

private:
    void BeforeValue();
    std::string out_;
    std::vector<bool> empty_;  // per open object or array: nothing in it yet
    bool after_key_ = false;
};

// Takes "--json" out of a command's arguments; true when it was there.
bool TakeJsonFlag(std::vector<std::string>* args);

}  // namespace devicetool
