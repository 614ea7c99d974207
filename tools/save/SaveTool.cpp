/*
 * Shows save files as JSON and changes single fields in them. run parses the arguments, installs a
 * file layer made with the chosen key, and hands over to dump or showOrSet; these need that layer
 * for loading and saving. dispatchKind picks the record type from the file's base name and passes
 * a default record to a generic lambda, which fills it with loadRecord. From there recordJson and
 * assign work on the record's list of named fields, so neither needs to know the record type.
 */
#include "save/SaveTool.h"

#include "data/DataDravik.h"
#include "data/DataDravikManager.h"
#include "data/DataPlayer.h"
#include "data/DataPlayerManager.h"
#include "data/DataRanking.h"
#include "data/DataRankingManager.h"
#include "data/DataSystem.h"
#include "data/DataSystemManager.h"
#include "data/FileDispatcher.h"
#include "data/FileInterfaceEngine.h"
#include "data/MessagepackUtil.h"
#include "data/SaveDirectory.h"
#include "data/SecretText.h"

#include "cli/CommandLine.h"

#include <zindrel/Settings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

namespace savetool {

namespace {

namespace fs = std::filesystem;


// After parsing, positional holds the file first and then the field=value words; dump leaves it
// empty. dataDir is optional so that a directory left out differs from one given.
struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::optional<std::string> dataDir;
    std::string key = settings::kSaveKey;
    bool showSecrets = false;
};

// Limits that are narrower than the field's type.
struct FieldRange {
    // Fields are matched by name alone, whatever record they are in, and both ends are allowed
    // values.
    const char* name;
    double low;
    double high;
};
constexpr FieldRange kRanges[] = {
    {"lang", 0, 3},
    {"seVolume", 0, 1},
    {"bgmVolume", 0, 1},
    {"needSubmit", 0, 1},
};

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// JSON has no infinity or NaN, so these become null. Nine significant digits are enough to read
// back the same float, which is why 0.1 shows as 0.100000001.
std::string jsonFloat(float v)
{
    if (!std::isfinite(v)) {
        return "null";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

// indent is that of the line the object starts on. The opening brace does not get it, since it
// follows a key or starts the output; the fields go two spaces deeper.
std::string recordJson(RecordFields fields, bool showSecrets, const std::string& indent)
{
    std::ostringstream out;
    out << "{";
    // Becomes a comma and a line break after the first field, so no comma follows the last one.
    const char* sep = "\n";
    for (const RecordField& field : fields) {
        out << sep << indent << "  " << jsonString(field.name) << ": ";
        sep = ",\n";
        // The field holds a pointer into the record, and its type picks the form: text is quoted,
        // floats go through jsonFloat, and the rest is left to the stream.
        std::visit(
            [&](auto* value) {
                using V = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    // The password, and the identifier that keeps the player's place, only on request.
                    const std::string_view name(field.name);
                    std::string shown = *value;
                    // An empty password is shown as empty, so the output still tells that none is
                    // stored.
                    if (!showSecrets && !shown.empty() && name == "password") {
                        shown = SecretText::kHidden;
                    } else if (!showSecrets && name == "uuid") {
                        shown = SecretText::MaskIdentifier(shown);
                    }
                    out << jsonString(shown);
                } else if constexpr (std::is_same_v<V, float>) {
                    out << jsonFloat(*value);
                } else {
                    out << *value;
                }
            },
            field.value);
    }
    out << "\n" << indent << "}";
    return out.str();
}

// Has the shape of a record's object, so dump can put it in the place of a file that did not load
// and the whole stays valid JSON.
std::string errorJson(const std::string& message, const std::string& indent)
{
    return "{\n" + indent + "  \"error\": " + jsonString(message) + "\n" + indent + "}";
}

// What stands at `path`, probed without throwing: a regular file, nothing at all (normal before
// the first save), or a problem worth its own message.
enum class Presence { File, Directory, Missing, Problem };

// The text is set for Directory as well; loadRecord returns it for whatever is not a regular file.
struct Probe {
    Presence presence;
    std::string problem; // for Missing and Problem
};

// Symbolic links are followed, so a link to a save file counts as File and one that leads nowhere
// as Missing.
Probe probe(const std::string& path)
{
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) {
            return {Presence::Missing, "no such file"};
        }
        if (ec == std::errc::permission_denied) {
            return {Presence::Problem, "permission denied (its directory cannot be searched)"};
        }
        if (ec == std::errc::not_a_directory) {
            return {Presence::Problem, "not a directory"};
        }
        if (ec == std::errc::too_many_symbolic_link_levels) {
            return {Presence::Problem, "a loop of symbolic links"};
        }
        return {Presence::Problem, ec.message()};
    }
    // A missing file can be reported by an error code or by this type alone; both must give
    // Missing, because set starts from defaults only then.
    if (status.type() == fs::file_type::not_found) {
        return {Presence::Missing, "no such file"};
    }
    if (status.type() == fs::file_type::directory) {
        return {Presence::Directory, "a directory, not a save file"};
    }
    if (status.type() != fs::file_type::regular) {
        return {Presence::Problem, "not a regular file"};
    }
    return {Presence::File, {}};
}

// Loads a record file with the installed file layer; nullopt with a reason when it cannot.
template <class T> std::optional<std::string> loadRecord(const std::string& path, T& record)
{
    // The checks run from the outside in, so that the reason given is the first thing wrong: what
    // stands at the path, whether it opens, whether its length fits, whether it decodes.
    Probe found = probe(path);
    if (found.presence != Presence::File) {
        return found.problem;
    }
    // A failed open need not set errno. Cleared first, it is either the cause of this failure or
    // still 0, and then the message goes without a cause.
    errno = 0;
    if (!std::ifstream(path, std::ios::binary)) {
        int error = errno;
        return error == EACCES ? std::string("permission denied")
                               : "cannot read the file" + (error ? ": " + std::string(std::strerror(error)) : "");
    }
    uint32_t size = 0;
    // Goes through the layer installed by run, and thus uses the key given on the command line.
    std::unique_ptr<uint8_t[]> data = FileDispatcher::getInstance().Load(path, size);
    if (!data) {
        return "not a save file (its length does not fit the layout)";
    }
    if (!MessagepackUtil<T>::Unpack(data.get(), size, record)) {
        return "the contents do not decode (damaged, or written under another key)";
    }
    return std::nullopt;
}

// strtold skips leading spaces and stops at the first character it cannot use, so both ends are
// checked here. 1.5x is refused for its tail, inf for not being finite, and 1e9999 through errno.
bool parseNumber(const std::string& text, long double& out)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    out = std::strtold(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Decimal only, so 010 is ten. Nothing is returned for empty text, a leading space, a tail such as
// in 5.0, or a number too large for long long.
std::optional<long long> parseInteger(const std::string& text)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return v;
}

// Applies one "field=value"; an error message when it does not fit.
std::optional<std::string> assign(RecordFields& fields, const std::string& assignment)
{
    // Only the first equals sign splits: name=a=b sets a=b, and name= sets an empty text. Without
    // a name in front there is nothing to set.
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        return "expected field=value, got '" + assignment + "'";
    }
    const std::string name = assignment.substr(0, eq);
    const std::string text = assignment.substr(eq + 1);
    const RecordField* field = nullptr;
    for (const RecordField& f : fields) {
        if (name == f.name) {
            field = &f;
        }
    }
    if (field == nullptr) {
        std::string known;
        for (const RecordField& f : fields) {
            known += known.empty() ? "" : ", ";
            known += f.name;
        }
        return "unknown field '" + name + "' (fields: " + known + ")";
    }
    // Infinite limits let the range tests below pass for fields without an entry in kRanges.
    long double low = -std::numeric_limits<long double>::infinity();
    long double high = std::numeric_limits<long double>::infinity();
    for (const FieldRange& r : kRanges) {
        if (name == r.name) {
            low = r.low;
            high = r.high;
        }
    }
    // Names the tighter of the type's and the field's limits, so a volume is said to go from 0 to
    // 1. The raised precision prints a bound such as 2147483647 in full instead of as 2.14748e+09.
    auto outOfRange = [&](long double lo, long double hi) {
        std::ostringstream msg;
        msg.precision(std::numeric_limits<long double>::digits10);
        msg << "value '" << text << "' is out of range for " << name << " (" << double(std::max(lo, low))
            << " to " << double(std::min(hi, high)) << ")";
        return msg.str();
    };
    return std::visit(
        [&](auto* value) -> std::optional<std::string> {
            using V = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::string>) {
                *value = text;
                return std::nullopt;
            } else if constexpr (std::is_same_v<V, float>) {
                // Read in a wider type, so that a value beyond the float range, such as 1e39, is
                // refused here and never reaches the conversion.
                long double v = 0;
                if (!parseNumber(text, v)) {
                    return "value '" + text + "' of " + name + " is not a number";
                }
                const long double lo = -std::numeric_limits<float>::max();
                const long double hi = std::numeric_limits<float>::max();
                if (v < lo || v > hi || v < low || v > high) {
                    return outOfRange(lo, hi);
                }
                *value = float(v);
                return std::nullopt;
            } else {
                std::optional<long long> v = parseInteger(text);
                const long double lo = std::numeric_limits<V>::min();
                const long double hi = std::numeric_limits<V>::max();
                if (!v) {
                    // Tells two mistakes apart. 99999999999999999999 overflows parseInteger but is
                    // a whole number, so it is out of range; 1.5 is no integer at all.
                    long double number = 0;
                    if (parseNumber(text, number) && std::floor(number) == number) {
                        return outOfRange(lo, hi);
                    }
                    return "value '" + text + "' of " + name + " is not an integer";
                }
                // Must come before the conversion to V, which would wrap silently: in an unsigned
                // 8-bit field 300 would turn into 44.
                if (*v < lo || *v > hi || *v < low || *v > high) {
                    return outOfRange(lo, hi);
                }
                *value = V(*v);
                return std::nullopt;
            }
        },
        field->value);
}

// Runs fn with a default record of the kind named by the file's base name; false for a name
// that is no record's.
template <class Fn> bool dispatchKind(const std::string& baseName, Fn&& fn)
{
    // The number after the prefix, from 0 to max - 1, and only in its plain spelling.
    // RankingData_0 gives 0; RankingData_00 parses as 0 too, but 0 written back is not 00, so it
    // is refused.
    auto kindNumber = [&](const std::string& prefix, int max) -> std::optional<int> {
        if (baseName.rfind(prefix, 0) != 0) {
            return std::nullopt;
        }
        std::optional<long long> n = parseInteger(baseName.substr(prefix.size()));
        if (!n || *n < 0 || *n >= max || std::to_string(*n) != baseName.substr(prefix.size())) {
            return std::nullopt;
        }
        return int(*n);
    };
    // The record lives only until fn returns, so fn must not keep a reference to it. fn is
    // compiled for each record type and must accept them all.
    if (baseName == DataSystemManager::kFileName) {
        DataSystem record;
        fn(record);
    } else if (baseName == DataDravikManager::kFileName) {
        DataDravik record;
        fn(record);
    } else if (auto k = kindNumber("RankingData_", DataRankingManager::RANKING_KIND_MAX)) {
        DataRanking record;
        // The default score depends on the ranking kind, which a default record does not know;
        // setting a field of a file not yet there starts from this score.
        record.score = DataRankingManager::GetDefaultScore(DataRankingManager::Kind(*k));
        fn(record);
    } else if (kindNumber("PlayLayer_", DataPlayer::DATA_KIND_MAX)) {
        DataPlayer record;
        fn(record);
    } else {
        return false;
    }
    return true;
}

// Parses the command line into `o`; the status to exit with when the tool should stop there.
std::optional<int> parse(const std::vector<std::string>& args, Options& o, std::ostream& out, std::ostream& err)
{
    CLI::App app("Shows and edits the encrypted save files as JSON, with the code the game uses.", "zindrel-tool save");
    zcli::setUp(app);
    // Exactly one subcommand must be given.
    app.require_subcommand(1);
    // For CLI11 an empty result means the value is accepted, and a text is the complaint to show.
    const auto nonEmpty = CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("needs a non-empty text") : std::string(); }, "TEXT");
    // The options are added to each subcommand and not to the program, so they come after its
    // name. They may share the same variables because only one subcommand runs.
    auto common = [&](CLI::App* command) {
        command->add_option("--key", o.key, "the key text the files were made under (default: the build's)")
            ->check(nonEmpty);
        command->add_flag("--show-secrets", o.showSecrets, "show the service password instead of masking it");
    };
    std::string dataDir;
    CLI::App* dump = app.add_subcommand("dump", "show every save file of a data directory");
    CLI::Option* data = dump->add_option("--data", dataDir, "the data directory (default: the player's)")->type_name("DIR");
    common(dump);
    std::string file;
    CLI::App* show = app.add_subcommand("show", "show one save file");
    show->add_option("FILE", file, "the save file")->required();
    common(show);
    CLI::App* set = app.add_subcommand("set", "change fields of one save file; nothing changes unless every one is valid");
    set->add_option("FILE", file, "the save file")->required();
    set->add_option("FIELDS", o.positional, "field=value, one or more")->required();
    common(set);

    if (auto code = zcli::parse(app, args, out, err)) {
        return code;
    }
    // The parser fills a plain string; copying it only when the option was given keeps the
    // difference between none and some directory.
    if (data->count() > 0) {
        o.dataDir = dataDir;
    }
    for (CLI::App* command : {dump, show, set}) {
        if (command->parsed()) {
            o.command = command->get_name();
        }
    }
    // Puts the file before the assignments, the order showOrSet relies on.
    if (!file.empty()) {
        o.positional.insert(o.positional.begin(), file);
    }
    return std::nullopt;
}

// Writes one JSON object with an entry for each of the four files. A file that does not load gets
// an error entry and the rest still follow; the status becomes 1 unless it was merely missing.
int dump(const Options& o, std::ostream& out, std::ostream& err)
{
    std::string dir = o.dataDir ? *o.dataDir : SaveDirectory::DesktopDefault();
    if (dir.empty()) {
        err << "zindrel-tool save: no data directory (set HOME or XDG_DATA_HOME, or give --data DIR)\n";
        return 2;
    }
    // File names are appended directly to the directory below, so it has to end in a slash.
    if (dir.back() != '/') {
        dir += '/';
    }
    // A directory that is not there yet only means nothing was saved; one that cannot be looked
    // into is an error of its own, not four missing files.
    Probe found = probe(dir);
    // Missing passes on purpose: the four files are then listed as missing and the status stays 0.
    if (found.presence == Presence::File || found.presence == Presence::Problem) {
        err << "zindrel-tool save: " << dir << ": "
            << (found.presence == Presence::File ? "not a directory" : found.problem) << "\n";
        return 1;
    }
    const std::string names[] = {
        DataSystemManager::kFileName, DataRankingManager::FileName(DataRankingManager::RANKING_KIND_MAIN),
        DataDravikManager::kFileName, DataPlayerManager::FileName(DataPlayer::DATA_KIND_MAIN)};
    // Missing files are normal (nothing saved yet); a file that is there but unreadable is not.
    int status = 0;
    out << "{";
    const char* sep = "\n";
    for (const std::string& name : names) {
        out << sep << "  " << jsonString(name) << ": ";
        sep = ",\n";
        dispatchKind(name, [&](auto& record) {
            if (auto problem = loadRecord(dir + name, record)) {
                out << errorJson(*problem, "  ");
                // loadRecord returns only a text, so the path is probed again to tell a missing
                // file from a damaged one.
                if (probe(dir + name).presence != Presence::Missing) {
                    status = 1;
                }
            } else {
                out << recordJson(record.Fields(), o.showSecrets, "  ");
            }
        });
    }
    out << "\n}\n";
    return status;
}

// Handles show and set with one lambda, since both start by loading the record. The lambda can
// only leave itself, so it passes its outcome out through status.
int showOrSet(const Options& o, std::ostream& out, std::ostream& err)
{
    const std::string& path = o.positional[0];
    const std::string baseName = fs::path(path).filename().string();
    int status = 0;
    bool known = dispatchKind(baseName, [&](auto& record) {
        using T = std::remove_reference_t<decltype(record)>;
        std::optional<std::string> problem = loadRecord(path, record);
        if (o.command == "show") {
            if (problem) {
                err << "zindrel-tool save: " << path << ": " << *problem << "\n";
                status = 1;
                return;
            }
            out << recordJson(record.Fields(), o.showSecrets, "") << "\n";
            return;
        }
        // A missing file starts from the defaults; any other problem would lose what is there.
        if (problem && probe(path).presence != Presence::Missing) {
            err << "zindrel-tool save: " << path << ": " << *problem << "; not changed\n";
            status = 1;
            return;
        }
        // The fields point into the record, so assign changes the record in memory at once. A bad
        // assignment returns before Save, which drops the earlier changes too and leaves the file
        // as it was.
        RecordFields fields = record.Fields();
        for (size_t i = 1; i < o.positional.size(); ++i) {
            if (auto bad = assign(fields, o.positional[i])) {
                err << "zindrel-tool save: " << *bad << "; " << path << " not changed\n";
                status = 2;
                return;
            }
        }
        if (!MessagepackUtil<T>::Save(record, path)) {
            err << "zindrel-tool save: cannot write " << path << "\n";
            status = 1;
            return;
        }
        // Prints the changed record under the same masking as show, so a password just set appears
        // only with --show-secrets.
        out << recordJson(record.Fields(), o.showSecrets, "") << "\n";
    });
    if (!known) {
        err << "zindrel-tool save: cannot tell the record kind of '" << baseName
            << "' (expected System, RankingData_0, Dravik or PlayLayer_0)\n";
        return 2;
    }
    return status;
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    if (auto code = parse(args, options, out, err)) {
        return *code;
    }
    // Has to happen before a file is loaded or saved, because this layer carries the key. It is
    // taken out again below, so later users of the dispatcher in this process do not work under
    // that key.
    FileDispatcher::getInstance().SetInterface(std::make_unique<FileInterfaceEngine>(options.key));
    int status = options.command == "dump" ? dump(options, out, err) : showOrSet(options, out, err);
    FileDispatcher::getInstance().SetInterface(nullptr);
    return status;
}

} // namespace savetool
