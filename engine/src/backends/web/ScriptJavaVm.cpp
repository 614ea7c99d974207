/*
 * Lets code written against JNI run inside a web page: the JavaVM and JNIEnv made here answer from
 * JavaScript objects in Module.zenClasses instead of a Java machine. On the way out, a class and
 * method are looked up first, then a call writes its arguments as JSON by the method's signature,
 * runs the page's function and turns the JSON answer into a number or a new reference. On the way
 * in, the page calls natives stored by RegisterNatives through zen_script_vm_call_native. Both
 * ways share three unlocked tables and one pending exception, which stays set until it is cleared
 * or replaced.
 */
#include "enginehost/web/ScriptJavaVm.h"

#include "engine/Jni.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

#include <emscripten.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zen::web {

namespace {

// Every reference is one of these. Classes live as long as the page; strings, arrays and
// exceptions are local references, gone with DeleteLocalRef.
struct ScriptObject {
    enum class Kind { Class, String, Strings, Ints, Throwable };
    // The field order matters: the objects below are built by position as kind, text, strings,
    // ints.
    Kind kind;
    std::string text; // class name, string text (UTF-8), or the exception's description
    // An empty optional is a Java null element, kept distinct from an empty string.
    std::vector<std::optional<std::string>> strings;
    std::vector<jint> ints;
};

// What a jmethodID points to. These are never deleted, so an id stays valid for as long as the
// page lives.
struct ScriptMethod {
    std::string cls;
    std::string name;
    std::string signature;
};

// A C++ function the page may call. The signature is kept because it decides both how the page's
// JSON is converted and which function type the pointer is cast to.
struct Native {
    std::string signature;
    void* function;
};

// The cache of classes by JNI name. It owns its objects, which is why deleteRef leaves classes
// alone. As a local static it is built on first use, so a caller running during static
// initialisation finds it ready.
std::map<std::string, ScriptObject*>& classes()
{
    static std::map<std::string, ScriptObject*> known;
    return known;
}

// Method ids by class, name and signature run together: method f with signature (I)V in class a/B
// has the key "a/B.f(I)V", so overloads get separate ids.
std::map<std::string, ScriptMethod*>& methods()
{
    static std::map<std::string, ScriptMethod*> known;
    return known;
}

// Registered natives by class and name without the signature, for example "a/B.f". Two natives of
// one name in a class share an entry, and the later registration wins.
std::map<std::string, Native>& natives()
{
    static std::map<std::string, Native> registered;
    return registered;
}

ScriptObject* g_pending = nullptr; // the pending exception, a local reference

// A jobject here is just a ScriptObject pointer in disguise; this and ref() are the two directions
// of that cast. A reference made by some other environment must never be passed in.
ScriptObject* object(jobject ref)
{
    return reinterpret_cast<ScriptObject*>(ref);
}

jobject ref(ScriptObject* o)
{
    return reinterpret_cast<jobject>(o);
}

// Makes an exception pending and drops the one before it, so the latest failure is what the caller
// sees. Nothing is thrown in C++: the function that raises must still return a null, zero or error
// value itself.
void raise(std::string description)
{
    delete g_pending;
    g_pending = new ScriptObject{ScriptObject::Kind::Throwable, std::move(description), {}, {}};
}

// --- JSON, the form values cross to the page in (written with appendJsonQuoted) ----------------

struct JsonValue {
    // Null is the starting type and number starts at 0, so a null answer reads as 0 where a number
    // is wanted.
    enum class Type { Null, Bool, Number, String, Array } type = Type::Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
};

// A recursive reader over zero-terminated text that it does not copy, so the text must outlive the
// reader. It reads one value and stops right behind it, leaving what follows unexamined; callPage
// relies on this to ignore the closing brace of the answer. Objects are not supported and make
// read() fail.
class JsonReader {
public:
    explicit JsonReader(const char* text) : m_p(text) {}

    // Expects a freshly made value: fields are filled or appended to, not reset first. "false",
    // for instance, sets just the type and counts on flag being false already. On failure the
    // value may be partly filled.
    bool read(JsonValue& value)
    {
        skip();
        if (*m_p == 'n' && std::strncmp(m_p, "null", 4) == 0) {
            m_p += 4;
            value.type = JsonValue::Type::Null;
        } else if (*m_p == 't' && std::strncmp(m_p, "true", 4) == 0) {
            m_p += 4;
            value.type = JsonValue::Type::Bool;
            value.flag = true;
        } else if (*m_p == 'f' && std::strncmp(m_p, "false", 5) == 0) {
            m_p += 5;
            value.type = JsonValue::Type::Bool;
        } else if (*m_p == '"') {
            value.type = JsonValue::Type::String;
            return readString(value.text);
        } else if (*m_p == '[') {
            ++m_p;
            value.type = JsonValue::Type::Array;
            skip();
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            for (;;) {
                // The element is built in place and read by recursion, so nested arrays work.
                // After each element a comma or the closing bracket must follow.
                value.items.emplace_back();
                if (!read(value.items.back())) {
                    return false;
                }
                skip();
                if (*m_p == ',') {
                    ++m_p;
                } else if (*m_p == ']') {
                    ++m_p;
                    return true;
                } else {
                    return false;
                }
            }
        } else {
            char* end = nullptr;
            value.number = std::strtod(m_p, &end);
            // strtod moving nowhere means there was no number, which also catches empty text and
            // stray characters such as a brace.
            if (end == m_p) {
                return false;
            }
            value.type = JsonValue::Type::Number;
            m_p = end;
        }
        return true;
    }

private:
    void skip()
    {
        while (*m_p == ' ' || *m_p == '\n' || *m_p == '\t' || *m_p == '\r') {
            ++m_p;
        }
    }

    // Called with m_p on the opening quote. Appends the decoded text to out as UTF-8 and leaves
    // m_p behind the closing quote; false means the text ended first.
    bool readString(std::string& out)
    {
        ++m_p;
        std::u16string units;
        auto flush = [&] {
            out += jni::utf16ToUtf8(units);
            units.clear();
        };
        while (*m_p != '"') {
            if (*m_p == '\0') {
                return false;
            }
            if (*m_p != '\\') {
                // Unescaped bytes are already UTF-8 and are copied one by one. Waiting units must
                // go out first or the characters would change order.
                flush();
                out += *m_p++;
                continue;
            }
            ++m_p;
            char c = *m_p++;
            switch (c) {
            case 'n': flush(); out += '\n'; break;
            case 't': flush(); out += '\t'; break;
            case 'r': flush(); out += '\r'; break;
            case 'b': flush(); out += '\b'; break;
            case 'f': flush(); out += '\f'; break;
            case 'u': {
                char hex[5] = {};
                for (int i = 0; i < 4; ++i) {
                    // Each digit is checked for the end of the text before the pointer moves on,
                    // so a cut-off escape fails instead of reading past the terminator.
                    if (m_p[i] == '\0') {
                        return false;
                    }
                    hex[i] = m_p[i];
                }
                m_p += 4;
                units += static_cast<char16_t>(std::strtoul(hex, nullptr, 16));
                break;
            }
            // The quote, the backslash and the slash stand for themselves after a backslash.
            default: flush(); out += c; break;
            }
        }
        flush();
        ++m_p;
        return true;
    }

    const char* m_p;
};

// --- calls into the page ----------------------------------------------------------------------

// Whether the page has the class, or the class has the function.
EM_JS(int, pageHas, (const char* cls, const char* name), {
    var classes = Module.zenClasses || {};
    var c = classes[UTF8ToString(cls)];
    if (!c) return 0;
    return name === 0 || typeof c[UTF8ToString(name)] === 'function' ? 1 : 0;
});

// {"r": value} or {"e": "what was thrown"}, in memory the caller frees.
EM_JS(char*, pageCall, (const char* cls, const char* name, const char* args), {
    var out;
    try {
        // A missing class or function, or arguments that do not parse, throws in here and reaches
        // the caller as an "e" answer. Applying the function to c lets it use "this" for its own
        // class object.
        var c = Module.zenClasses[UTF8ToString(cls)];
        var r = c[UTF8ToString(name)].apply(c, JSON.parse(UTF8ToString(args)));
        // JSON.stringify drops a member whose value is undefined, which would leave "{}" and look
        // like no answer. A function that returns nothing therefore answers null.
        out = JSON.stringify({r: r === undefined ? null : r});
    } catch (e) {
        // One line of the stack is kept; a thrown value without a stack, such as a plain string,
        // crosses as its own text.
        out = JSON.stringify({e: String(e && e.stack ? e.stack.split('\n')[0] : e)});
    }
    var n = lengthBytesUTF8(out) + 1;
    var p = _malloc(n);
    stringToUTF8(out, p, n);
    return p;
});

// The argument types of a signature, one entry each: "I", "J", "Z", "Ljava/lang/String;", "[I"...
std::vector<std::string> argumentTypes(const std::string& signature, std::string& returnType)
{
    std::vector<std::string> types;
    // Starts behind the opening parenthesis. For "(I[Ljava/lang/String;J)V" the pieces are "I",
    // "[Ljava/lang/String;" and "J", and returnType becomes "V".
    size_t i = 1;
    while (i < signature.size() && signature[i] != ')') {
        size_t start = i;
        // The brackets of an array stay attached to its element type, so an array is one entry
        // that begins with '['. Code that switches on the first character sees '[' and treats it
        // as an object.
        while (signature[i] == '[') {
            ++i;
        }
        if (signature[i] == 'L') {
            i = signature.find(';', i);
        }
        ++i;
        types.push_back(signature.substr(start, i - start));
    }
    // The loop stops on the closing parenthesis, so the return type is what follows it. A
    // signature without one counts as void.
    returnType = i + 1 < signature.size() ? signature.substr(i + 1) : "V";
    return types;
}

// Writes a reference as the JSON the page receives: text as a string, arrays element by element, a
// null reference as null. Classes and exceptions have no form on the page and cross as null too.
void appendObject(std::string& out, jobject value)
{
    ScriptObject* o = object(value);
    if (o == nullptr) {
        out += "null";
    } else if (o->kind == ScriptObject::Kind::String) {
        appendJsonQuoted(out, o->text);
    } else if (o->kind == ScriptObject::Kind::Strings) {
        out += '[';
        for (size_t i = 0; i < o->strings.size(); ++i) {
            out += i ? "," : "";
            if (o->strings[i]) {
                appendJsonQuoted(out, *o->strings[i]);
            } else {
                out += "null";
            }
        }
        out += ']';
    } else if (o->kind == ScriptObject::Kind::Ints) {
        out += '[';
        for (size_t i = 0; i < o->ints.size(); ++i) {
            out += (i ? "," : "") + std::to_string(o->ints[i]);
        }
        out += ']';
    } else {
        out += "null";
    }
}

// Builds the JSON array that pageCall spreads over the function's parameters. The signature alone
// says which member of each jvalue is set, so args must hold at least as many values as types has
// entries.
std::string argumentsJson(const std::vector<std::string>& types, const jvalue* args)
{
    std::string out = "[";
    for (size_t i = 0; i < types.size(); ++i) {
        out += i ? "," : "";
        const char t = types[i][0];
        const jvalue& v = args[i];
        switch (t) {
        case 'Z': out += v.z ? "true" : "false"; break;
        case 'B': out += std::to_string(v.b); break;
        // A char crosses as its code, so 'A' reaches the page as the number 65.
        case 'C': out += std::to_string(v.c); break;
        case 'S': out += std::to_string(v.s); break;
        case 'I': out += std::to_string(v.i); break;
        case 'J': out += std::to_string(v.j); break;
        case 'F': out += std::to_string(v.f); break;
        case 'D': out += std::to_string(v.d); break;
        default: appendObject(out, v.l); break;
        }
    }
    return out + "]";
}

// The jvalues of a C variadic call, read as the signature says they were promoted.
std::vector<jvalue> fromVarargs(const std::vector<std::string>& types, va_list list)
{
    // C widens bool, byte, char and short to int and float to double when they pass through "...".
    // Reading one with its narrow type would be undefined, hence the wider va_arg type and the
    // cast back. The order must follow the signature exactly, since each read moves the list on by
    // the size of its type.
    std::vector<jvalue> values(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        switch (types[i][0]) {
        case 'Z': values[i].z = static_cast<jboolean>(va_arg(list, int)); break;
        case 'B': values[i].b = static_cast<jbyte>(va_arg(list, int)); break;
        case 'C': values[i].c = static_cast<jchar>(va_arg(list, int)); break;
        case 'S': values[i].s = static_cast<jshort>(va_arg(list, int)); break;
        case 'I': values[i].i = va_arg(list, jint); break;
        case 'J': values[i].j = va_arg(list, jlong); break;
        case 'F': values[i].f = static_cast<jfloat>(va_arg(list, double)); break;
        case 'D': values[i].d = va_arg(list, double); break;
        default: values[i].l = va_arg(list, jobject); break;
        }
    }
    return values;
}

// Calls the page; the answer, or nullopt with an exception pending.
std::optional<JsonValue> callPage(jmethodID id, const jvalue* args)
{
    auto* method = reinterpret_cast<ScriptMethod*>(id);
    // A method lookup that failed gives a null id. Calling with it ends here with a pending
    // exception, not a crash.
    if (method == nullptr) {
        raise("java.lang.NullPointerException: no method");
        return std::nullopt;
    }
    std::string returnType;
    std::string json = argumentsJson(argumentTypes(method->signature, returnType), args);
    char* answer = pageCall(method->cls.c_str(), method->name.c_str(), json.c_str());
    std::string text = answer;
    // The page allocated this with _malloc, the same heap std::free works on; the text was copied
    // just before.
    std::free(answer);
    // The answer is an object of one member: {"r":...} or {"e":"..."}.
    if (text.size() < 6 || text.compare(0, 2, "{\"") != 0) {
        raise("java.lang.RuntimeException: no answer from " + method->name);
        return std::nullopt;
    }
    JsonValue value;
    // In {"r":12} the five characters {"r": come first, so the value starts at index 5 and the
    // letter at index 2 tells an answer from an error. That is also why fewer than six characters
    // cannot be an answer.
    JsonReader reader(text.c_str() + 5);
    if (!reader.read(value)) {
        raise("java.lang.RuntimeException: unreadable answer from " + method->name);
        return std::nullopt;
    }
    if (text[2] == 'e') {
        raise("java.lang.RuntimeException: " + method->name + ": " + value.text);
        return std::nullopt;
    }
    return value;
}

// Turns an answer or a native's argument into a new reference that the receiver must delete. The
// JSON value decides between string, array and null; the type matters only for arrays, where "[I"
// gives ints and other types give strings. A number or a bool where an object is expected becomes
// null.
jobject toObject(const JsonValue& value, const std::string& type)
{
    if (value.type == JsonValue::Type::String) {
        return ref(new ScriptObject{ScriptObject::Kind::String, value.text, {}, {}});
    }
    if (value.type != JsonValue::Type::Array) {
        return nullptr;
    }
    auto* array = new ScriptObject{type == "[I" ? ScriptObject::Kind::Ints : ScriptObject::Kind::Strings, {}, {}, {}};
    for (const JsonValue& item : value.items) {
        if (array->kind == ScriptObject::Kind::Ints) {
            array->ints.push_back(static_cast<jint>(item.number));
        } else if (item.type == JsonValue::Type::String) {
            array->strings.emplace_back(item.text);
        } else {
            // An element that is not a string, null included, becomes a null element, so the
            // indices still match the page's array.
            array->strings.emplace_back(std::nullopt);
        }
    }
    return ref(array);
}

// Gives 0 for a failed call, so callers must check for a pending exception to tell it from a real
// 0. A bool reads as 1 or 0; null, strings and arrays read as 0 because their number was never
// set.
double toNumber(const std::optional<JsonValue>& value)
{
    if (!value) {
        return 0;
    }
    return value->type == JsonValue::Type::Bool ? (value->flag ? 1 : 0) : value->number;
}

// --- the environment's functions ------------------------------------------------------------

jclass JNICALL findClass(JNIEnv*, const char* name)
{
    auto& known = classes();
    if (auto it = known.find(name); it != known.end()) {
        return static_cast<jclass>(ref(it->second));
    }
    // These two are known without asking the page, so exceptions and string arrays work even if
    // the page defines no such class.
    const bool builtin = std::strcmp(name, "java/lang/Throwable") == 0 || std::strcmp(name, "java/lang/String") == 0;
    if (!builtin && !pageHas(name, nullptr)) {
        raise(std::string("java.lang.NoClassDefFoundError: ") + name);
        return nullptr;
    }
    // Stored and returned as the same pointer, so finding a class again gives an equal reference.
    // A failed lookup is not stored, and a class the page adds later can still be found.
    auto* cls = new ScriptObject{ScriptObject::Kind::Class, name, {}, {}};
    known.emplace(name, cls);
    return static_cast<jclass>(ref(cls));
}

// Finds or makes the id for a method. The page is asked by name alone, as its functions carry no
// types; the signature is taken on trust from the caller and steers the conversion of arguments in
// each later call.
jmethodID lookUpMethod(jclass cls, const char* name, const char* signature, bool onPage)
{
    ScriptObject* c = object(cls);
    if (c == nullptr || c->kind != ScriptObject::Kind::Class) {
        raise("java.lang.NullPointerException: no class");
        return nullptr;
    }
    if (onPage && !pageHas(c->text.c_str(), name)) {
        raise("java.lang.NoSuchMethodError: " + c->text + "." + name + signature);
        return nullptr;
    }
    std::string key = c->text + "." + name + signature;
    auto& known = methods();
    auto it = known.find(key);
    if (it == known.end()) {
        it = known.emplace(key, new ScriptMethod{c->text, name, signature}).first;
    }
    return reinterpret_cast<jmethodID>(it->second);
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* signature)
{
    return lookUpMethod(cls, name, signature, true);
}

// Only Throwable.toString is an instance method here.
jmethodID JNICALL getMethodID(JNIEnv*, jclass cls, const char* name, const char* signature)
{
    if (object(cls) == nullptr || object(cls)->text != "java/lang/Throwable" || std::strcmp(name, "toString") != 0) {
        raise(std::string("java.lang.NoSuchMethodError: ") + name);
        return nullptr;
    }
    // Throwable exists only on this side, so the page is not asked whether it has the function.
    return lookUpMethod(cls, name, signature, false);
}

// The method id is ignored because toString is the one instance method getMethodID hands out. For
// an exception the text is its description, returned as a new string.
jobject JNICALL callObjectMethodV(JNIEnv*, jobject target, jmethodID, va_list)
{
    ScriptObject* o = object(target);
    return o != nullptr ? ref(new ScriptObject{ScriptObject::Kind::String, o->text, {}, {}}) : nullptr;
}

// A null id counts as a method without arguments, so unpacking reads nothing from the list and
// callPage then raises the exception.
const std::string& signatureOf(jmethodID id)
{
    static const std::string none = "()V";
    auto* method = reinterpret_cast<ScriptMethod*>(id);
    return method != nullptr ? method->signature : none;
}

std::vector<jvalue> varargs(jmethodID id, va_list list)
{
    std::string returnType;
    return fromVarargs(argumentTypes(signatureOf(id), returnType), list);
}

void JNICALL callStaticVoidMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    // The answer is dropped, but a failure still leaves its exception pending for the caller to
    // check.
    callPage(id, args);
}
void JNICALL callStaticVoidMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list list)
{
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // throughout the call.
    callStaticVoidMethodA(env, cls, id, varargs(id, list).data());
}
void JNICALL callStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID id, ...)
{
    va_list list;
    va_start(list, id);
    callStaticVoidMethodV(env, cls, id, list);
    va_end(list);
}

jobject JNICALL callStaticObjectMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    auto value = callPage(id, args);
    // callPage keeps the return type to itself, so the signature is split again here; toObject
    // needs it to tell an int array from a string array.
    std::string returnType;
    argumentTypes(signatureOf(id), returnType);
    return value ? toObject(*value, returnType) : nullptr;
}
jobject JNICALL callStaticObjectMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list list)
{
    return callStaticObjectMethodA(env, cls, id, varargs(id, list).data());
}
jobject JNICALL callStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID id, ...)
{
    va_list list;
    va_start(list, id);
    jobject out = callStaticObjectMethodV(env, cls, id, list);
    va_end(list);
    return out;
}

// Each number type gets the three JNI forms: "..." starts the list, V unpacks it by the signature,
// A does the call. A failed call returns 0 with the exception pending.
#define ZEN_SCRIPT_NUMBER_CALLS(Name, Type)                                                                 \
    Type JNICALL callStatic##Name##MethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)              \
    {                                                                                                      \
        return static_cast<Type>(toNumber(callPage(id, args)));                                            \
    }                                                                                                      \
    Type JNICALL callStatic##Name##MethodV(JNIEnv* env, jclass cls, jmethodID id, va_list list)             \
    {                                                                                                      \
        return callStatic##Name##MethodA(env, cls, id, varargs(id, list).data());                          \
    }                                                                                                      \
    Type JNICALL callStatic##Name##Method(JNIEnv* env, jclass cls, jmethodID id, ...)                       \
    {                                                                                                      \
        va_list list;                                                                                      \
        va_start(list, id);                                                                                \
        Type out = callStatic##Name##MethodV(env, cls, id, list);                                          \
        va_end(list);                                                                                      \
        return out;                                                                                        \
    }
ZEN_SCRIPT_NUMBER_CALLS(Boolean, jboolean)
ZEN_SCRIPT_NUMBER_CALLS(Int, jint)
ZEN_SCRIPT_NUMBER_CALLS(Long, jlong)
ZEN_SCRIPT_NUMBER_CALLS(Float, jfloat)
#undef ZEN_SCRIPT_NUMBER_CALLS

jboolean JNICALL exceptionCheck(JNIEnv*)
{
    return g_pending != nullptr ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL exceptionOccurred(JNIEnv*)
{
    if (g_pending == nullptr) {
        return nullptr;
    }
    // Returns a copy, so the caller can delete its reference and clear the pending exception in
    // either order. Asking does not clear it.
    return static_cast<jthrowable>(ref(new ScriptObject(*g_pending)));
}

void JNICALL exceptionClear(JNIEnv*)
{
    delete g_pending;
    g_pending = nullptr;
}

void JNICALL exceptionDescribe(JNIEnv*)
{
    if (g_pending != nullptr) {
        log("JNI: %s", g_pending->text.c_str());
    }
}

// Serves local and global references alike, since both are plain heap objects. Null is ignored,
// and classes stay because the cache still points to them.
void JNICALL deleteRef(JNIEnv*, jobject value)
{
    ScriptObject* o = object(value);
    if (o != nullptr && o->kind != ScriptObject::Kind::Class) {
        delete o;
    }
}

// Classes are the only objects kept past a call.
jobject JNICALL newGlobalRef(JNIEnv*, jobject value)
{
    ScriptObject* o = object(value);
    if (o == nullptr || o->kind == ScriptObject::Kind::Class) {
        return value;
    }
    // A copy with its own lifetime: the local and the global reference must each be deleted, and
    // they do not compare equal as pointers.
    return ref(new ScriptObject(*o));
}

jstring JNICALL newStringUTF(JNIEnv*, const char* utf8)
{
    if (utf8 == nullptr) {
        return nullptr;
    }
    return static_cast<jstring>(ref(new ScriptObject{ScriptObject::Kind::String, utf8, {}, {}}));
}

jstring JNICALL newString(JNIEnv*, const jchar* units, jsize length)
{
    std::u16string text(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length));
    return static_cast<jstring>(ref(new ScriptObject{ScriptObject::Kind::String, jni::utf16ToUtf8(text), {}, {}}));
}

const char* JNICALL getStringUTFChars(JNIEnv*, jstring text, jboolean* isCopy)
{
    if (isCopy != nullptr) {
        *isCopy = JNI_TRUE;
    }
    ScriptObject* o = object(text);
    // The copy belongs to the caller until releaseStringUTFChars frees it, and it outlives the
    // string itself. A null string gives an empty text that must be released in the same way.
    return strdup(o != nullptr ? o->text.c_str() : "");
}

void JNICALL releaseStringUTFChars(JNIEnv*, jstring, const char* chars)
{
    std::free(const_cast<char*>(chars));
}

// Counts UTF-16 units as Java does, not stored bytes: an emoji that takes four bytes of UTF-8 has
// length 2. The text is converted anew on each call.
jsize JNICALL getStringLength(JNIEnv*, jstring text)
{
    ScriptObject* o = object(text);
    return o != nullptr ? static_cast<jsize>(jni::utf8ToUtf16(o->text).size()) : 0;
}

void JNICALL getStringRegion(JNIEnv*, jstring text, jsize start, jsize length, jchar* out)
{
    ScriptObject* o = object(text);
    std::u16string units = o != nullptr ? jni::utf8ToUtf16(o->text) : std::u16string();
    // Signs are tested first, because a negative number cast to size_t would turn huge. Two jints
    // at their maximum add up to 4294967294, which still fits in 32 bits, so the sum cannot wrap.
    // An empty range right at the end is allowed.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > units.size()) {
        raise("java.lang.StringIndexOutOfBoundsException");
        return;
    }
    std::memcpy(out, units.data() + start, static_cast<size_t>(length) * sizeof(jchar));
}

jsize JNICALL getArrayLength(JNIEnv*, jarray array)
{
    ScriptObject* o = object(array);
    if (o == nullptr) {
        return 0;
    }
    return static_cast<jsize>(o->kind == ScriptObject::Kind::Ints ? o->ints.size() : o->strings.size());
}

jobject JNICALL getObjectArrayElement(JNIEnv*, jobjectArray array, jsize index)
{
    ScriptObject* o = object(array);
    // An int array has no strings, so each index into one raises too.
    if (o == nullptr || index < 0 || static_cast<size_t>(index) >= o->strings.size()) {
        raise("java.lang.ArrayIndexOutOfBoundsException");
        return nullptr;
    }
    const auto& item = o->strings[static_cast<size_t>(index)];
    // A null element returns null without an exception. Otherwise each call makes a new string
    // that the caller deletes, so a loop over an array should delete as it goes.
    return item ? ref(new ScriptObject{ScriptObject::Kind::String, *item, {}, {}}) : nullptr;
}

void JNICALL getIntArrayRegion(JNIEnv*, jintArray array, jsize start, jsize length, jint* out)
{
    ScriptObject* o = object(array);
    if (o == nullptr || start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > o->ints.size()) {
        raise("java.lang.ArrayIndexOutOfBoundsException");
        return;
    }
    std::memcpy(out, o->ints.data() + start, static_cast<size_t>(length) * sizeof(jint));
}

jint JNICALL registerNatives(JNIEnv*, jclass cls, const JNINativeMethod* list, jint count)
{
    ScriptObject* c = object(cls);
    if (c == nullptr) {
        raise("java.lang.NullPointerException: no class");
        return JNI_ERR;
    }
    for (jint i = 0; i < count; ++i) {
        natives()[c->text + "." + list[i].name] = Native{list[i].signature, list[i].fnPtr};
    }
    return JNI_OK;
}

JNINativeInterface_ makeFunctions()
{
    // Entries not assigned below stay null, and calling one would jump to a null pointer. Code
    // that starts using another JNI function needs an entry here first.
    JNINativeInterface_ f{};
    f.FindClass = findClass;
    f.GetStaticMethodID = getStaticMethodID;
    f.GetMethodID = getMethodID;
    // The V form is enough for C++ callers, as the wrapper for CallObjectMethod in jni.h forwards
    // to it.
    f.CallObjectMethodV = callObjectMethodV;
    f.CallStaticVoidMethod = callStaticVoidMethod;
    f.CallStaticVoidMethodV = callStaticVoidMethodV;
    f.CallStaticVoidMethodA = callStaticVoidMethodA;
    f.CallStaticObjectMethod = callStaticObjectMethod;
    f.CallStaticObjectMethodV = callStaticObjectMethodV;
    f.CallStaticObjectMethodA = callStaticObjectMethodA;
    f.CallStaticBooleanMethod = callStaticBooleanMethod;
    f.CallStaticBooleanMethodV = callStaticBooleanMethodV;
    f.CallStaticBooleanMethodA = callStaticBooleanMethodA;
    f.CallStaticIntMethod = callStaticIntMethod;
    f.CallStaticIntMethodV = callStaticIntMethodV;
    f.CallStaticIntMethodA = callStaticIntMethodA;
    f.CallStaticLongMethod = callStaticLongMethod;
    f.CallStaticLongMethodV = callStaticLongMethodV;
    f.CallStaticLongMethodA = callStaticLongMethodA;
    f.CallStaticFloatMethod = callStaticFloatMethod;
    f.CallStaticFloatMethodV = callStaticFloatMethodV;
    f.CallStaticFloatMethodA = callStaticFloatMethodA;
    f.ExceptionCheck = exceptionCheck;
    f.ExceptionOccurred = exceptionOccurred;
    f.ExceptionClear = exceptionClear;
    f.ExceptionDescribe = exceptionDescribe;
    f.DeleteLocalRef = deleteRef;
    f.DeleteGlobalRef = deleteRef;
    f.NewGlobalRef = newGlobalRef;
    f.NewStringUTF = newStringUTF;
    f.NewString = newString;
    f.GetStringUTFChars = getStringUTFChars;
    f.ReleaseStringUTFChars = releaseStringUTFChars;
    f.GetStringLength = getStringLength;
    f.GetStringRegion = getStringRegion;
    f.GetArrayLength = getArrayLength;
    f.GetObjectArrayElement = getObjectArrayElement;
    f.GetIntArrayRegion = getIntArrayRegion;
    f.RegisterNatives = registerNatives;
    return f;
}

JNIEnv* pageEnv()
{
    // The environment keeps a pointer to this table, so both are static and one environment serves
    // the whole page.
    static const JNINativeInterface_ functions = makeFunctions();
    static JNIEnv env{&functions};
    return &env;
}

// Succeeds whatever version is asked for. With one shared environment, attaching does the same and
// detaching has nothing to undo.
jint JNICALL getEnv(JavaVM*, void** out, jint)
{
    *out = pageEnv();
    return JNI_OK;
}

jint JNICALL attach(JavaVM*, void** out, void*)
{
    *out = pageEnv();
    return JNI_OK;
}

jint JNICALL detach(JavaVM*)
{
    return JNI_OK;
}

// A native's arguments from the page, converted as its signature says.
std::optional<std::vector<jvalue>> nativeArguments(const std::vector<std::string>& types, const JsonValue& args,
                                                   std::vector<jobject>& made)
{
    // The count must match exactly; callNative indexes the values by its signature and does no
    // check of its own.
    if (args.type != JsonValue::Type::Array || args.items.size() != types.size()) {
        return std::nullopt;
    }
    std::vector<jvalue> values(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        const JsonValue& item = args.items[i];
        switch (types[i][0]) {
        case 'Z': values[i].z = toNumber(item) != 0 ? JNI_TRUE : JNI_FALSE; break;
        case 'I': values[i].i = static_cast<jint>(toNumber(item)); break;
        case 'J': values[i].j = static_cast<jlong>(toNumber(item)); break;
        case 'F': values[i].f = static_cast<jfloat>(toNumber(item)); break;
        case 'L':
        case '[':
            values[i].l = toObject(item, types[i]);
            // Noted as soon as it is made, so the caller can free the objects even when a later
            // argument has an unsupported type and the conversion gives up. Nulls may be among
            // them.
            made.push_back(values[i].l);
            break;
        default: return std::nullopt;
        }
    }
    return values;
}

// The shapes of natives the engine and the desktop's panels register.
std::optional<double> callNative(const Native& native, const std::vector<jvalue>& v)
{
    JNIEnv* env = pageEnv();
    jclass cls = nullptr;
    const std::string& s = native.signature;
    void* f = native.function;
    if (s == "()V") {
        reinterpret_cast<void (*)(JNIEnv*, jclass)>(f)(env, cls);
    } else if (s == "(IIZ)V") {
        reinterpret_cast<void (*)(JNIEnv*, jclass, jint, jint, jboolean)>(f)(env, cls, v[0].i, v[1].i, v[2].z);
    } else if (s == "(ILjava/lang/String;)V") {
        reinterpret_cast<void (*)(JNIEnv*, jclass, jint, jstring)>(f)(env, cls, v[0].i, static_cast<jstring>(v[1].l));
    } else if (s == "(ZLjava/lang/String;)V") {
        reinterpret_cast<void (*)(JNIEnv*, jclass, jboolean, jstring)>(f)(env, cls, v[0].z, static_cast<jstring>(v[1].l));
    } else if (s == "(II)V") {
        reinterpret_cast<void (*)(JNIEnv*, jclass, jint, jint)>(f)(env, cls, v[0].i, v[1].i);
    } else if (s == "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;JII)I") {
        using Show = jint (*)(JNIEnv*, jclass, jstring, jstring, jstring, jobjectArray, jlong, jint, jint);
        return reinterpret_cast<Show>(f)(env, cls, static_cast<jstring>(v[0].l), static_cast<jstring>(v[1].l),
                                         static_cast<jstring>(v[2].l), static_cast<jobjectArray>(v[3].l), v[4].j,
                                         v[5].i, v[6].i);
    } else {
        return std::nullopt;
    }
    // The void shapes answer 0, so the page can tell a finished call from nullopt.
    return 0.0;
}

} // namespace

JavaVM* scriptJavaVm()
{
    // Both the table and the VM that points to it are static, so the returned pointer stays valid
    // and is the same on each call.
    static const JNIInvokeInterface_ invoke = [] {
        JNIInvokeInterface_ i{};
        i.GetEnv = getEnv;
        i.AttachCurrentThread = attach;
        i.AttachCurrentThreadAsDaemon = attach;
        i.DetachCurrentThread = detach;
        return i;
    }();
    static JavaVM vm{&invoke};
    return &vm;
}

} // namespace zen::web

// The page calls a registered native: the answer as JSON text ({"r": number} or {"e": text}), in
// memory the page frees.
extern "C" EMSCRIPTEN_KEEPALIVE char* zen_script_vm_call_native(const char* cls, const char* name, const char* args)
{
    using namespace zen::web;
    std::string answer;
    auto it = natives().find(std::string(cls) + "." + name);
    JsonValue parsed;
    JsonReader reader(args);
    if (it == natives().end()) {
        answer = std::string("{\"e\":\"no native ") + name + "\"}";
    } else if (!reader.read(parsed)) {
        answer = "{\"e\":\"unreadable arguments\"}";
    } else {
        std::string returnType;
        std::vector<jobject> made;
        auto values = nativeArguments(argumentTypes(it->second.signature, returnType), parsed, made);
        std::optional<double> result = values ? callNative(it->second, *values) : std::nullopt;
        // The arguments live just for the call: a native must copy what it wants to keep and must
        // not delete them itself, or they would be freed twice. This also runs when the conversion
        // failed halfway.
        for (jobject o : made) {
            deleteRef(nullptr, o);
        }
        // to_string writes a double with six decimals, so a result of 3 crosses as {"r":3.000000},
        // which JSON reads as 3.
        answer = result ? "{\"r\":" + std::to_string(*result) + "}" : "{\"e\":\"arguments do not fit " + it->second.signature + "\"}";
    }
    return strdup(answer.c_str());
}
