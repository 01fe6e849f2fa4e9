// Record files written straight to a device's folder for the benchmarks.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "RecordFile.h"

namespace bench_records {

// Writes count records, each cleared and then filled by fill(record, index).
template <class Record, class Fill>
void WriteRecords(const std::string& path, int count, Fill fill)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        Record r = {};
        fill(r, i);
        out.write(reinterpret_cast<const char*>(&r), sizeof(r));
    }
}

// An ASCII text into a record's text array.
inline void SetText(WCHAR* out, size_t capacity, const std::string& text)
{
    std::u16string wide(text.begin(), text.end());
    RecordTextCopy(out, wide.c_str(), capacity);
}

}  // namespace bench_records
