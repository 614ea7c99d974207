// One persisted field of a record: its name and where it lives. A record lists its fields in the
// order they are stored in its file; the serialiser and the save tool both walk that list.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct RecordField {
    const char* name;
    std::variant<int*, int64_t*, float*, std::string*> value;
};

using RecordFields = std::vector<RecordField>;
