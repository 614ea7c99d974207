// zindrel-assetgen: draws every texture sheet, the score font, the logo and every sound the game
// names, from assets.list, into an output directory (the build tree's assets/).
//
//   zindrel-assetgen --list tools/assetgen/assets.list --out build/assets
#include "Art.h"
#include "AssetList.h"
#include "Canvas.h"
#include "Sound.h"

#include "cli/CommandLine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// Empty pixels kept to the right of and below a frame or glyph, so that neighbours on a page never
// touch.
constexpr int kPad = 2;

// One frame on its way to a sheet. entry points into the asset list, which must outlive it; art is
// owned here; x and y stay 0 until pack commits a layout.
struct Placed {
    const FrameEntry* entry;
    std::unique_ptr<Canvas> art;
    int x = 0, y = 0;
};

// The error code decides, not the return value: create_directories also returns false when the
// directory is already there, which is fine here.
bool ensureParent(const fs::path& file)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return !ec;
}

bool savePng(const Canvas& canvas, const fs::path& file)
{
    if (!ensureParent(file) || IMG_SavePNG(canvas.surface(), file.c_str()) != 0) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", file.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

// Shelf packing, tallest first. Every power-of-two width from the widest frame up is tried and
// the smallest page wins: fewer pixels is what makes a sheet quick to decode and upload.
std::pair<int, int> pack(std::vector<Placed>& frames)
{
    // Sorting pointers leaves the frames themselves in list order, which is the order plist writes
    // them in, while positions still reach them through the pointers.
    std::vector<Placed*> order;
    int widest = 0;
    for (Placed& p : frames) {
        order.push_back(&p);
        widest = std::max(widest, p.art->width());
    }
    // A stable sort keeps frames of equal height in list order, so the same list gives the same
    // layout.
    std::stable_sort(order.begin(), order.end(),
                     [](const Placed* a, const Placed* b) { return a->art->height() > b->art->height(); });
    // Lays the frames out on a page of this width and returns the height needed; positions are
    // stored only with commit. At width 64, frames of 30x20, 30x10 and 10x10 go to (0,0), (32,0)
    // and, as 64 + 10 is too wide, (0,22) on a new shelf.
    auto place = [&](int width, bool commit) {
        int x = 0, y = 0, shelf = 0;
        for (Placed* p : order) {
            // Padding only between frames, so a frame as wide as the page still fits.
            if (x > 0 && x + p->art->width() > width) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            if (commit) {
                p->x = x;
                p->y = y;
            }
            x += p->art->width() + kPad;
            shelf = std::max(shelf, p->art->height() + kPad);
        }
        // The last shelf needs no padding below it, and the height is rounded up to a multiple of
        // 4. Shelves of 22 and 12 give 34 - 2 = 32, which stays 32; 33 would become 36.
        return (y + shelf - kPad + 3) / 4 * 4;
    };
    // The narrowest page that holds the widest frame: 64 or a doubling of it, so 128 for a frame
    // 100 wide. place never checks a frame against an empty shelf, so it relies on this.
    int first = 64;
    while (first < widest) {
        first *= 2;
    }
    // The first width is a candidate whatever its size; the 4096 limit holds only for the wider
    // ones tried after it. On equal areas the narrower page stays.
    int best = first;
    long bestArea = static_cast<long>(first) * place(first, false);
    for (int width = first * 2; width <= 4096; width *= 2) {
        const long area = static_cast<long>(width) * place(width, false);
        if (area < bestArea) {
            best = width;
            bestArea = area;
        }
    }
    // The trials above stored no positions, so the winning width is laid out once more, this time
    // for good.
    return {best, place(best, true)};
}

// Position and size in the nested braces of the sheet description: 2, 4, 10, 20 gives
// {{2,4},{10,20}}.
std::string rect(int x, int y, int w, int h)
{
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," +
           std::to_string(h) + "}}";
}

// Describes a packed page, so it must run after pack has set the positions. Frames are neither
// trimmed nor turned: the offset is zero, rotated is false, and the source rectangle and size are
// those of the whole frame.
std::string plist(const std::vector<Placed>& frames, const std::string& texture, int w, int h)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "    <key>frames</key>\n    <dict>\n";
    for (const Placed& p : frames) {
        const int fw = p.art->width(), fh = p.art->height();
        out += "        <key>" + p.entry->name + "</key>\n        <dict>\n";
        out += "            <key>frame</key>\n            <string>" + rect(p.x, p.y, fw, fh) + "</string>\n";
        out += "            <key>offset</key>\n            <string>{0,0}</string>\n";
        out += "            <key>rotated</key>\n            <false/>\n";
        out += "            <key>sourceColorRect</key>\n            <string>" + rect(0, 0, fw, fh) +
               "</string>\n";
        out += "            <key>sourceSize</key>\n            <string>{" + std::to_string(fw) + "," +
               std::to_string(fh) + "}</string>\n";
        out += "        </dict>\n";
    }
    out += "    </dict>\n    <key>metadata</key>\n    <dict>\n";
    out += "        <key>format</key>\n        <integer>2</integer>\n";
    out += "        <key>realTextureFileName</key>\n        <string>" + texture + "</string>\n";
    out += "        <key>size</key>\n        <string>{" + std::to_string(w) + "," + std::to_string(h) +
           "}</string>\n";
    out += "        <key>textureFileName</key>\n        <string>" + texture + "</string>\n";
    out += "    </dict>\n</dict>\n</plist>\n";
    return out;
}

bool writeText(const fs::path& file, const std::string& text)
{
    if (!ensureParent(file)) {
        return false;
    }
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Draws the frames first, since pack needs their sizes, then copies them to one page. A frame that
// cannot be drawn ends the sheet before any of its files is written.
bool makeSheet(const SheetEntry& sheet, Fonts& fonts, const fs::path& outDir)
{
    std::vector<Placed> frames;
    for (const FrameEntry& f : sheet.frames) {
        auto art = std::make_unique<Canvas>(f.width, f.height);
        std::string error;
        if (!drawArt(*art, fonts, f.style, f.args, error)) {
            std::fprintf(stderr, "assetgen: line %d, %s: %s\n", f.line, f.name.c_str(), error.c_str());
            return false;
        }
        // The address is that of the list's own element, as the loop runs by reference; a copy
        // would leave the pointer dangling after this turn.
        frames.push_back({&f, std::move(art)});
    }
    const auto [w, h] = pack(frames);
    Canvas page(w, h);
    for (const Placed& p : frames) {
        page.copyFrom(*p.art, p.x, p.y);
    }
    const fs::path base = outDir / "Image" / sheet.path;
    const std::string stem = base.filename().string() + "@2x";
    const fs::path png = base.parent_path() / (stem + ".png");
    // The description is written only once the page it names has been saved.
    return savePng(page, png) &&
           writeText(base.parent_path() / (stem + ".plist"), plist(frames, stem + ".png", w, h));
}

// The score font: printable ASCII in the bold face, white with a dark outline so that labels
// tinted red or white stay readable on any background.
bool makeFont(const std::string& path, Fonts& fonts, const fs::path& outDir)
{
    constexpr int kSize = 64;
    constexpr int kOutline = 3;
    TTF_Font* font = fonts.get("0", kSize);
    if (font == nullptr) {
        std::fprintf(stderr, "assetgen: no font for %s\n", path.c_str());
        return false;
    }
    // The outline adds kOutline pixels above and below the face's own height, and moves the
    // baseline down by the same amount.
    const int lineHeight = TTF_FontHeight(font) + 2 * kOutline;
    const int base = TTF_FontAscent(font) + kOutline;
    // x, y, w and h are the glyph's place on the page; xoff and yoff say where that crop goes
    // relative to the pen, and adv how far the pen moves on.
    struct Glyph {
        int id, x, y, w, h, xoff, yoff, adv;
        std::unique_ptr<Canvas> art;
    };
    std::vector<Glyph> glyphs;
    for (int ch = 32; ch < 127; ++ch) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        // Only the advance is used from here. The box comes from the drawn pixels further down,
        // because the outline makes it larger than the metrics say.
        TTF_GlyphMetrics(font, static_cast<Uint16>(ch), &minx, &maxx, &miny, &maxy, &adv);
        Glyph g{ch, 0, 0, 0, 0, 0, 0, adv, nullptr};
        // A space has no ink and would be dropped by the crop below; a single empty pixel keeps it
        // in the font with its advance.
        if (ch == ' ') {
            g.art = std::make_unique<Canvas>(1, 1);
            g.w = g.h = 1;
            glyphs.push_back(std::move(g));
            continue;
        }
        const std::string s(1, static_cast<char>(ch));
        SDL_Surface* white = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255});
        if (white == nullptr) {
            continue;
        }
        const int cw = white->w + 2 * kOutline, chh = white->h + 2 * kOutline;
        Canvas cell(cw, chh);
        // In this format the bytes of a pixel are red, green, blue, alpha on any byte order, which
        // is why alpha can read byte 3.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(white, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(white);
        // Rows are found by pitch, since a surface may pad them beyond four bytes a pixel.
        auto alpha = [&](int x, int y) {
            return static_cast<const uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3] / 255.0f;
        };
        // The whole outline is laid down before any white. In a single pass the dark disc of one
        // pixel would cover the white of its neighbours.
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < rgba->h; ++y) {
                for (int x = 0; x < rgba->w; ++x) {
                    const float a = alpha(x, y);
                    if (a <= 0.0f) {
                        continue;
                    }
                    if (pass == 0) {
                        for (int oy = -kOutline; oy <= kOutline; ++oy) {
                            for (int ox = -kOutline; ox <= kOutline; ++ox) {
                                // Keeps the brush round: with a radius of 3 the offset (2,2) is
                                // in, as 8 <= 9, and (3,1) is out, as 10 > 9.
                                if (ox * ox + oy * oy <= kOutline * kOutline) {
                                    cell.blend(x + kOutline + ox, y + kOutline + oy, Rgba{30, 30, 30, 255},
                                               a);
                                }
                            }
                        }
                    } else {
                        cell.blend(x + kOutline, y + kOutline, kWhite, a);
                    }
                }
            }
        }
        SDL_FreeSurface(rgba);
        // Crop the cell to its ink so the page stays small.
        int x0 = cw, y0 = chh, x1 = -1, y1 = -1;
        for (int y = 0; y < chh; ++y) {
            for (int x = 0; x < cw; ++x) {
                if (cell.alphaAt(x, y) > 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        // The right edge is still at its starting value of -1, so no pixel had ink and the
        // character is left out of the font.
        if (x1 < 0) {
            continue;
        }
        g.w = x1 - x0 + 1;
        g.h = y1 - y0 + 1;
        // The cell begins kOutline pixels left of the rendered glyph, so ink from column 1 on
        // gives -2. yoff keeps the outline, because lineHeight and base already count it.
        g.xoff = x0 - kOutline;
        g.yoff = y0;
        g.art = std::make_unique<Canvas>(g.w, g.h);
        SDL_Rect src{x0, y0, g.w, g.h};
        // Without blending, the blit copies colour and alpha as they are instead of mixing them
        // with the empty target.
        SDL_SetSurfaceBlendMode(cell.surface(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(cell.surface(), &src, g.art->surface(), nullptr);
        glyphs.push_back(std::move(g));
    }
    // Rows of glyphs on a 512-wide page.
    constexpr int kPage = 512;
    int x = 0, y = 0, row = 0;
    for (Glyph& g : glyphs) {
        // Unlike in pack, the padding counts at the right edge too: at x = 480 a glyph 30 wide
        // just fits in 512, and one 31 wide starts a new row.
        if (x + g.w + kPad > kPage) {
            x = 0;
            y += row;
            row = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + kPad;
        row = std::max(row, g.h + kPad);
    }
    // The padding below the last row stays in, and the height is rounded up to a multiple of 4, so
    // 130 becomes 132.
    const int pageH = (y + row + 3) / 4 * 4;
    Canvas page(kPage, pageH);
    for (const Glyph& g : glyphs) {
        page.copyFrom(*g.art, g.x, g.y);
    }
    const fs::path fnt = outDir / path;
    const std::string pageName = fnt.stem().string() + ".png";
    std::string text =
        "info face=\"DejaVu Sans Bold\" size=" + std::to_string(kSize) +
        " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=" +
        std::to_string(kPad) + "," + std::to_string(kPad) + "\n";
    text += "common lineHeight=" + std::to_string(lineHeight) + " base=" + std::to_string(base) +
            " scaleW=" + std::to_string(kPage) + " scaleH=" + std::to_string(pageH) + " pages=1 packed=0\n";
    text += "page id=0 file=\"" + pageName + "\"\n";
    // Characters may have been skipped above, so the count is taken from the glyphs kept.
    text += "chars count=" + std::to_string(glyphs.size()) + "\n";
    for (const Glyph& g : glyphs) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
            g.id, g.x, g.y, g.w, g.h, g.xoff, g.yoff, g.adv);
        text += line;
    }
    return savePng(page, fnt.parent_path() / pageName) && writeText(fnt, text);
}

} // namespace

int main(int argc, char** argv)
{
    std::string listPath, outDir;
    CLI::App app("Draws every texture sheet, font, picture and sound of an asset list.", "zindrel-assetgen");
    zcli::setUp(app);
    app.add_option("--list", listPath, "the asset list")->type_name("FILE")->required()->check(CLI::ExistingFile);
    app.add_option("--out", outDir, "where the assets go")->type_name("DIR")->required();
    if (auto code = zcli::parse(app, argc, argv, std::cout, std::cerr)) {
        return *code;
    }
    AssetList list;
    std::string error;
    if (!readAssetList(listPath, list, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "assetgen: %s\n", TTF_GetError());
        return 1;
    }
    // From here on a failed item is reported and counted, and the work goes on with the next, so
    // one run shows the faults of the whole list.
    int failures = 0;
    {
        // The block around this ends before the TTF_Quit that follows it, so the object is
        // destroyed while SDL_ttf is still initialised.
        Fonts fonts;
        if (!fonts.ok()) {
            std::fprintf(stderr, "assetgen: DejaVu Sans Bold is not installed\n");
            TTF_Quit();
            return 1;
        }
        for (const SheetEntry& sheet : list.sheets) {
            failures += makeSheet(sheet, fonts, outDir) ? 0 : 1;
        }
        for (const std::string& font : list.fonts) {
            failures += makeFont(font, fonts, outDir) ? 0 : 1;
        }
        for (const FrameEntry& image : list.images) {
            Canvas art(image.width, image.height);
            if (!drawArt(art, fonts, image.style, image.args, error) ||
                !savePng(art, fs::path(outDir) / image.name)) {
                std::fprintf(stderr, "assetgen: %s: %s\n", image.name.c_str(), error.c_str());
                ++failures;
            }
        }
    }
    TTF_Quit();
    IMG_Quit();
    // Both libraries are shut down by now, so synthesize and writeSound must not depend on them.
    for (const SoundEntry& sound : list.sounds) {
        const std::vector<int16_t> samples = synthesize(sound.kind);
        const fs::path file = fs::path(outDir) / sound.path;
        if (samples.empty()) {
            std::fprintf(stderr, "assetgen: %s: unknown sound kind '%s'\n", sound.path.c_str(),
                         sound.kind.c_str());
            ++failures;
        } else if (!ensureParent(file) || !writeSound(file.string(), samples, error)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
