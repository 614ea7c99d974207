/*
 * Reads XML property lists into a tree of PlistValue, and reads the brace notation that such lists
 * use for points, sizes and rectangles. tinyxml2 parses the markup, then parseElement and
 * parseDict call each other down the tree, building values from the leaves up. The first error
 * stops the descent and its message travels back through a shared string. Accessors answer with an
 * empty result when the type does not fit, so callers can probe a value without checking its type
 * first.
 */
#include "engine/PropertyList.h"

#include "resources/NumberText.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdlib>

namespace zen {

PlistValue PlistValue::makeString(std::string s)
{
    PlistValue v;
    v.m_type = Type::String;
    v.m_string = std::move(s);
    return v;
}

// Integers, reals and booleans share one double, so an integer beyond 2^53 in magnitude may be
// rounded to a neighbouring value.
PlistValue PlistValue::makeInteger(long long n)
{
    PlistValue v;
    v.m_type = Type::Integer;
    v.m_number = static_cast<double>(n);
    return v;
}

PlistValue PlistValue::makeReal(double n)
{
    PlistValue v;
    v.m_type = Type::Real;
    v.m_number = n;
    return v;
}

PlistValue PlistValue::makeBool(bool b)
{
    PlistValue v;
    v.m_type = Type::Bool;
    v.m_number = b ? 1.0 : 0.0;
    return v;
}

// The dictionary contains PlistValues itself, so it is held through a pointer rather than
// directly.
PlistValue PlistValue::makeDict(Dict d)
{
    PlistValue v;
    v.m_type = Type::Dict;
    v.m_dict = std::make_shared<Dict>(std::move(d));
    return v;
}

PlistValue PlistValue::makeArray(Array a)
{
    PlistValue v;
    v.m_type = Type::Array;
    v.m_array = std::make_shared<Array>(std::move(a));
    return v;
}

std::optional<std::string> PlistValue::asString() const
{
    if (m_type == Type::String) {
        return m_string;
    }
    return std::nullopt;
}

// Strings are converted too, as long as the number runs to their end: "12.5" gives 12.5, while
// "12px" and an empty string give nothing.
std::optional<double> PlistValue::asNumber() const
{
    switch (m_type) {
    case Type::Integer:
    case Type::Real:
    case Type::Bool:
        return m_number;
    case Type::String: {
        const char* begin = m_string.c_str();
        char* end = nullptr;
        double n = std::strtod(begin, &end);
        if (end == begin || *end != '\0') {
            return std::nullopt;
        }
        return n;
    }
    default:
        return std::nullopt;
    }
}

// A real is not accepted as a boolean, and strings must match exactly, so "True" or "yes" gives
// nothing.
std::optional<bool> PlistValue::asBool() const
{
    if (m_type == Type::Bool || m_type == Type::Integer) {
        return m_number != 0.0;
    }
    if (m_type == Type::String) {
        if (m_string == "true" || m_string == "1") {
            return true;
        }
        if (m_string == "false" || m_string == "0") {
            return false;
        }
    }
    return std::nullopt;
}

// The pointer refers into this value's dictionary, so it must not be used after that dictionary is
// gone.
const PlistValue* PlistValue::find(std::string_view key) const
{
    if (m_type != Type::Dict) {
        return nullptr;
    }
    auto it = m_dict->find(key);
    return it == m_dict->end() ? nullptr : &it->second;
}

const PlistValue::Dict& PlistValue::dict() const
{
    // One shared empty dictionary lets callers loop over the result whatever the type, and gives
    // the returned reference something lasting to refer to.
    static const Dict empty;
    return m_type == Type::Dict ? *m_dict : empty;
}

const PlistValue::Array& PlistValue::array() const
{
    static const Array empty;
    return m_type == Type::Array ? *m_array : empty;
}

namespace {

// Bounds the recursion and so the stack used by a deeply nested list. The top value has depth 0,
// so depth 64 is still read and depth 65 is refused.
constexpr int kMaxDepth = 64;

bool parseElement(const tinyxml2::XMLElement* e, int depth, PlistValue& out, std::string& error);

// Keys and values are siblings in the XML, so the loop takes two elements per round: a key
// element, then whatever element follows it as its value.
bool parseDict(const tinyxml2::XMLElement* e, int depth, PlistValue& out, std::string& error)
{
    PlistValue::Dict dict;
    for (const tinyxml2::XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
        if (std::string_view(k->Name()) != "key") {
            error = std::string("expected <key> in <dict>, found <") + k->Name() + ">";
            return false;
        }
        const tinyxml2::XMLElement* v = k->NextSiblingElement();
        if (!v) {
            error = std::string("key \"") + (k->GetText() ? k->GetText() : "") + "\" has no value";
            return false;
        }
        PlistValue value;
        if (!parseElement(v, depth + 1, value, error)) {
            return false;
        }
        // A repeated key keeps its last value, and an empty key element is stored under the empty
        // string.
        dict.insert_or_assign(k->GetText() ? k->GetText() : "", std::move(value));
        // Steps onto the value, so that the loop's own advance lands on the next key.
        k = v;
    }
    out = PlistValue::makeDict(std::move(dict));
    return true;
}

bool parseElement(const tinyxml2::XMLElement* e, int depth, PlistValue& out, std::string& error)
{
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return false;
    }
    std::string_view name = e->Name();
    // GetText gives null for an element without text. Using "" instead makes an empty string
    // element valid, while an empty integer or real fails its number check below.
    const char* text = e->GetText() ? e->GetText() : "";
    if (name == "dict") {
        return parseDict(e, depth, out, error);
    }
    if (name == "array") {
        PlistValue::Array items;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            PlistValue item;
            if (!parseElement(c, depth + 1, item, error)) {
                return false;
            }
            items.push_back(std::move(item));
        }
        out = PlistValue::makeArray(std::move(items));
        return true;
    }
    // Dates and data stay as the text they were written in; nothing is decoded here.
    if (name == "string" || name == "date" || name == "data") {
        out = PlistValue::makeString(text);
        return true;
    }
    if (name == "integer") {
        long long n = 0;
        std::string_view t = text;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // The whole text must be the number, so "12 " and "1.5" are errors, as is a value too
        // large for long long.
        if (ec != std::errc() || ptr != t.data() + t.size()) {
            error = std::string("bad <integer> \"") + text + "\"";
            return false;
        }
        out = PlistValue::makeInteger(n);
        return true;
    }
    if (name == "real") {
        char* end = nullptr;
        double n = std::strtod(text, &end);
        if (end == text || *end != '\0') {
            error = std::string("bad <real> \"") + text + "\"";
            return false;
        }
        out = PlistValue::makeReal(n);
        return true;
    }
    if (name == "true" || name == "false") {
        out = PlistValue::makeBool(name == "true");
        return true;
    }
    error = std::string("unknown element <") + e->Name() + ">";
    return false;
}

// Strips spaces and tabs but not line breaks. The result is a view into the same characters.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Reads "{a,b}" (after trimming) into two numbers.
bool parsePair(std::string_view s, float& a, float& b)
{
    s = trim(s);
    if (s.size() < 2 || s.front() != '{' || s.back() != '}') {
        return false;
    }
    s = s.substr(1, s.size() - 2);
    size_t comma = s.find(',');
    // Requires exactly one comma. For "{ 3, -4 }" the inside is split into " 3" and " -4 ", which
    // number trims to 3 and -4; "{1,2,3}" is refused.
    if (comma == std::string_view::npos || s.find(',', comma + 1) != std::string_view::npos) {
        return false;
    }
    auto number = [](std::string_view t, float& v) {
        t = trim(t);
        if (t.empty()) {
            return false;
        }
        return parseWholeNumber(t, v);
    };
    // The first number may already be written when the second fails, so callers discard both on
    // false.
    return number(s.substr(0, comma), a) && number(s.substr(comma + 1), b);
}

} // namespace

// Reads the first element inside plist as the value and ignores any after it. error may be null,
// and it is written only on failure.
std::optional<PlistValue> parsePropertyList(std::string_view xml, std::string* error)
{
    std::string message;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        message = std::string("not well-formed XML: ") + (doc.ErrorStr() ? doc.ErrorStr() : "");
    } else {
        const tinyxml2::XMLElement* root = doc.RootElement();
        if (!root || std::string_view(root->Name()) != "plist" || !root->FirstChildElement()) {
            message = "no <plist> root with a value";
        } else {
            PlistValue value;
            if (parseElement(root->FirstChildElement(), 0, value, message)) {
                return value;
            }
        }
    }
    if (error) {
        *error = message;
    }
    return std::nullopt;
}

std::optional<Vec2> parsePlistPoint(std::string_view text)
{
    Vec2 p;
    if (!parsePair(text, p.x, p.y)) {
        return std::nullopt;
    }
    return p;
}

std::optional<Size> parsePlistSize(std::string_view text)
{
    Size s;
    if (!parsePair(text, s.width, s.height)) {
        return std::nullopt;
    }
    return s;
}

// "{{2,3},{40,50}}" loses its outer braces, then splits after the first closing brace into "{2,3}"
// and ",{40,50}". The comma is dropped and each half is read as a pair, giving origin (2, 3) and
// size 40 by 50.
std::optional<Rect> parsePlistRect(std::string_view text)
{
    text = trim(text);
    if (text.size() < 4 || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    std::string_view inner = trim(text.substr(1, text.size() - 2));
    // The two halves split at the comma between "}" and "{".
    size_t close = inner.find('}');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = trim(inner.substr(close + 1));
    if (rest.empty() || rest.front() != ',') {
        return std::nullopt;
    }
    auto origin = parsePlistPoint(inner.substr(0, close + 1));
    auto size = parsePlistSize(rest.substr(1));
    if (!origin || !size) {
        return std::nullopt;
    }
    return Rect{*origin, *size};
}

} // namespace zen
