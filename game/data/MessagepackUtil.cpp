/*
 * Converts records to and from a msgpack array, driven by the field list that a record returns
 * from Fields(). Save packs into a string and hands it to FileDispatcher; Load takes bytes from
 * FileDispatcher and passes them to Unpack, and LoadSaved tries Load on up to two directories.
 * PackField and UnpackField are visitors chosen by the pointer type held in a field, so a new
 * field type needs an overload in both. Only position ties an element to its field, so reordering
 * Fields() changes the meaning of files already written.
 */
#include "data/MessagepackUtil.h"

#include "data/DataDravik.h"
#include "data/DataPlayer.h"
#include "data/DataRanking.h"
#include "data/DataSystem.h"
#include "data/FileDispatcher.h"
#include "data/SaveDirectory.h"

#include <msgpack.hpp>

#include <cstring>
#include <exception>
#include <limits>

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Every element is packed by hand so that the bytes are those of the older format whatever the
// library's defaults: shortest integers, 32-bit floats and raw (not str8) strings.
struct PackField {
    Packer& pk;
    msgpack::sbuffer& buffer;
    void operator()(int* v) const { pk.pack_int(*v); }
    void operator()(int64_t* v) const { pk.pack_int64(*v); }
    // The library's pack_float writes whole-numbered floats as integers; always write 0xca.
    void operator()(float* v) const
    {
        // The shifts write the bits high byte first, as msgpack requires, on a host of either byte
        // order: 1.0f has the bits 0x3f800000 and becomes ca 3f 80 00 00.
        uint32_t bits = 0;
        std::memcpy(&bits, v, sizeof bits);
        const char bytes[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
        buffer.write(bytes, sizeof bytes);
    }
    void operator()(std::string* v) const
    {
        // The header must carry the same length as the body that follows. A 40-byte string gets
        // the 16-bit header da 00 28, where str8 would give d9 28.
        pk.pack_v4raw(uint32_t(v->size()));
        pk.pack_v4raw_body(v->data(), uint32_t(v->size()));
    }
};

// Non-negative and negative integers sit in different union members, so the type decides which one
// is read. Values above the int64_t maximum are refused, as they would turn negative; out is
// untouched on false.
bool toInt64(const msgpack::object& o, int64_t& out)
{
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > uint64_t(std::numeric_limits<int64_t>::max())) {
            return false;
        }
        out = int64_t(o.via.u64);
        return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        out = o.via.i64;
        return true;
    }
    return false;
}

struct UnpackField {
    const msgpack::object& o;
    bool operator()(int* v) const
    {
        int64_t wide = 0;
        // The range is tested on the 64-bit value before narrowing: 3000000000 fits int64_t but is
        // refused here instead of wrapping.
        if (!toInt64(o, wide) || wide < std::numeric_limits<int>::min() ||
            wide > std::numeric_limits<int>::max()) {
            return false;
        }
        *v = int(wide);
        return true;
    }
    bool operator()(int64_t* v) const { return toInt64(o, *v); }
    bool operator()(float* v) const
    {
        // Integers are refused even for whole values, which is why PackField must write 2.0f as a
        // float. The library keeps both float widths in via.f64.
        if (o.type != msgpack::type::FLOAT32 && o.type != msgpack::type::FLOAT64) {
            return false;
        }
        *v = float(o.via.f64);
        return true;
    }
    bool operator()(std::string* v) const
    {
        if (o.type != msgpack::type::STR) {
            return false;
        }
        // Copies the bytes, because the msgpack object's own storage lasts only as long as the
        // handle in Unpack.
        v->assign(o.via.str.ptr, o.via.str.size);
        return true;
    }
};

} // namespace

template <class T> bool MessagepackUtil<T>::Load(const std::string& path, T& record)
{
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data = FileDispatcher::getInstance().Load(path, size);
    if (!data) {
        return false;
    }
    return Unpack(data.get(), size, record);
}

template <class T> bool MessagepackUtil<T>::LoadSaved(const std::string& name, T& record)
{
    // The legacy file is tried not only when the writable one is missing but also when it does not
    // unpack.
    if (Load(SaveDirectory::Writable() + name, record)) {
        return true;
    }
    // Without the empty test, a missing legacy directory would make Load look for the bare name as
    // a relative path.
    const std::string legacy = SaveDirectory::Legacy();
    return !legacy.empty() && Load(legacy + name, record);
}

template <class T> bool MessagepackUtil<T>::Pack(T& record, std::string& out)
{
    try {
        msgpack::sbuffer buffer(8192);
        Packer pk(buffer);
        RecordFields fields = record.Fields();
        // The header promises exactly this many elements, so each field must pack exactly one.
        pk.pack_array(uint32_t(fields.size()));
        for (const RecordField& field : fields) {
            std::visit(PackField{pk, buffer}, field.value);
        }
        // Reached only once every field is packed, so a throw while packing leaves out unchanged.
        out.assign(buffer.data(), buffer.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Pack needs a modifiable T; the by-value parameter supplies one without touching the caller's
// record.
template <class T> bool MessagepackUtil<T>::Save(T record, const std::string& path)
{
    std::string bytes;
    if (!Pack(record, bytes)) {
        return false;
    }
    return FileDispatcher::getInstance().Save(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              uint32_t(bytes.size()), path);
}

template <class T> bool MessagepackUtil<T>::Unpack(const uint8_t* bytes, size_t size, T& record)
{
    if (bytes == nullptr || size == 0) {
        return false;
    }
    // Declared outside the try block because it owns the memory that root and its elements refer
    // to, which the loop below still reads.
    msgpack::object_handle handle;
    // Truncated or malformed input and exceeded limits make the parser throw, which becomes false.
    // Maps get size / 2 because an entry takes at least two bytes, one for the key and one for the
    // value; 64 bounds the nesting depth.
    try {
        // No container or string can hold more elements or bytes than the input has, so these
        // limits reject only headers that lie, before the parser allocates for them.
        const msgpack::unpack_limit limit(size, size / 2, size, size, size, 64);
        size_t offset = 0;
        handle = msgpack::unpack(reinterpret_cast<const char*>(bytes), size, offset, nullptr, nullptr, limit);
    } catch (const std::exception&) {
        return false;
    }
    const msgpack::object& root = handle.get();
    if (root.type != msgpack::type::ARRAY) {
        return false;
    }
    RecordFields fields = record.Fields();
    // Five stored elements and seven fields set the first five and leave the last two as the
    // caller had them, so a new field belongs at the end of Fields().
    size_t count = std::min<size_t>(root.via.array.size, fields.size());
    for (size_t i = 0; i < count; ++i) {
        if (!std::visit(UnpackField{root.via.array.ptr[i]}, fields[i].value)) {
            return false;
        }
    }
    return true;
}

// The template bodies live in this .cpp, so another record type links only after it is
// instantiated here.
template class MessagepackUtil<DataSystem>;
template class MessagepackUtil<DataRanking>;
template class MessagepackUtil<DataDravik>;
template class MessagepackUtil<DataPlayer>;
