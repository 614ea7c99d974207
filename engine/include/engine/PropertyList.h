// Property lists in their XML form: the dictionaries, arrays and scalars that atlas sheets use.
#pragma once

#include "engine/Math.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen {

class PlistValue {
public:
    enum class Type { String, Integer, Real, Bool, Dict, Array };
    using Dict = std::map<std::string, PlistValue, std::less<>>;
    using Array = std::vector<PlistValue>;

    PlistValue() = default;
    static PlistValue makeString(std::string s);
    static PlistValue makeInteger(long long v);
    static PlistValue makeReal(double v);
    static PlistValue makeBool(bool v);
    static PlistValue makeDict(Dict d);
    static PlistValue makeArray(Array a);

    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] bool isDict() const { return m_type == Type::Dict; }

    // Scalars convert the way atlas readers expect: a string "12" reads as the integer 12,
    // <true/> reads as 1. Nullopt when the value has no sensible reading as the asked type.
    [[nodiscard]] std::optional<std::string> asString() const;
    [[nodiscard]] std::optional<double> asNumber() const;
    [[nodiscard]] std::optional<bool> asBool() const;

    // Null when this is not a dictionary or has no such key.
    [[nodiscard]] const PlistValue* find(std::string_view key) const;
    [[nodiscard]] const Dict& dict() const;
    [[nodiscard]] const Array& array() const;

private:
    Type m_type = Type::String;
    std::string m_string;
    double m_number = 0.0;
    std::shared_ptr<Dict> m_dict;
    std::shared_ptr<Array> m_array;
};

// Parses the text of a property list; on failure returns nullopt and sets `error` to one line.
[[nodiscard]] std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string* error = nullptr);

// The geometry strings of atlas sheets: "{x,y}" and "{{x,y},{w,h}}". Whitespace is allowed;
// anything else is rejected.
[[nodiscard]] std::optional<Vec2> parsePlistPoint(std::string_view text);
[[nodiscard]] std::optional<Size> parsePlistSize(std::string_view text);
[[nodiscard]] std::optional<Rect> parsePlistRect(std::string_view text);

} // namespace zen
