// Reads the asset list (assets.list beside the generator): sheets with their frames, fonts,
// lone pictures and sounds, each with the arguments the generator draws or synthesizes it from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace assetgen {

struct FrameEntry {
    std::string name;
    int width = 0;
    int height = 0;
    std::string style;
    std::vector<std::string> args;
    // Counted from 1, with blank and comment lines included, so it matches what an editor shows.
    int line = 0;
};

struct SheetEntry {
    std::string path; // "common/common1"
    std::vector<FrameEntry> frames;
};

struct SoundEntry {
    std::string path;
    std::string kind;
};

// Entries keep the order of the list. Reading appends to what is already here, and after a failure
// the entries before the bad line remain.
struct AssetList {
    std::vector<SheetEntry> sheets;
    std::vector<std::string> fonts;
    std::vector<FrameEntry> images; // name is the file path
    std::vector<SoundEntry> sounds;
};

// False with `error` ("assets.list:12: ...") on the first malformed line.
inline bool readAssetList(const std::string& path, AssetList& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    int lineNo = 0;
    // Returns false so that a caller can write `return fail(...)`. It captures the line counter by
    // reference and so reports the line being read at that moment.
    auto fail = [&](const std::string& why) {
        error = path + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, text)) {
        ++lineNo;
        std::istringstream words(text);
        std::string kind;
        // A blank line yields no word and is skipped. A '#' marks a comment only at the start of
        // the first word; further along it is an ordinary argument.
        if (!(words >> kind) || kind[0] == '#') {
            continue;
        }
        if (kind == "sheet") {
            SheetEntry sheet;
            if (!(words >> sheet.path) || sheet.path.find('/') == std::string::npos) {
                return fail("sheet needs GROUP/SHEET");
            }
            out.sheets.push_back(sheet);
        } else if (kind == "frame" || kind == "image") {
            FrameEntry f;
            f.line = lineNo;
            // A size that is not a number fails the extraction itself; 0 and 4097 are both refused
            // by the range checks.
            if (!(words >> f.name >> f.width >> f.height >> f.style) || f.width <= 0 ||
                f.height <= 0 || f.width > 4096 || f.height > 4096) {
                return fail(kind + " needs NAME W H STYLE with sizes 1-4096");
            }
            // Arguments are split at whitespace, so none can contain a space. Having none is
            // accepted here.
            for (std::string a; words >> a;) {
                f.args.push_back(a);
            }
            if (kind == "image") {
                out.images.push_back(f);
            } else if (out.sheets.empty()) {
                return fail("frame before any sheet");
            } else {
                // A frame joins the latest sheet, even when image, font or sound lines stand
                // between them.
                out.sheets.back().frames.push_back(f);
            }
        } else if (kind == "font") {
            std::string p;
            if (!(words >> p)) {
                return fail("font needs a path");
            }
            out.fonts.push_back(p);
        } else if (kind == "sound") {
            SoundEntry s;
            if (!(words >> s.path >> s.kind)) {
                return fail("sound needs PATH KIND");
            }
            out.sounds.push_back(s);
        } else {
            return fail("unknown entry '" + kind + "'");
        }
    }
    return true;
}

} // namespace assetgen
