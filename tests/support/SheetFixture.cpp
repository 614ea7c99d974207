/*
 * Writes a texture sheet as a PNG plus the property list that describes it. The picture is saved
 * first, then the list is built in memory from the frames and goes to disk in one piece through
 * writeText.
 */
#include "support/SheetFixture.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string writeSheet(const std::string& dir, const std::string& name, const zen::Image& picture,
                       const std::vector<SheetFrame>& frames, int format)
{
    // `dir` is joined without a separator, so it must end in a slash, as TempDir::str() does.
    std::string png = dir + name + ".png";
    // When the picture cannot be saved, the empty path tells the caller, and no property list is
    // written.
    if (!picture.savePng(png)) {
        return {};
    }
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
         "version=\"1.0\">\n<dict>\n<key>frames</key>\n<dict>\n";
    for (const SheetFrame& f : frames) {
        // Each axis falls back by itself: w=10, h=6 with sourceW=0, sourceH=20 gives {10,20}.
        int sw = f.sourceW ? f.sourceW : f.w;
        int sh = f.sourceH ? f.sourceH : f.h;
        std::string rect = "{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "},{" +
                           std::to_string(f.w) + "," + std::to_string(f.h) + "}}";
        std::ostringstream offset;
        offset << "{" << f.offsetX << "," << f.offsetY << "}";
        std::string source = "{" + std::to_string(sw) + "," + std::to_string(sh) + "}";
        s << "<key>" << f.name << "</key>\n<dict>\n";
        // Both branches write the same values under different keys. Any format other than 3 takes
        // the second set, while the metadata repeats the number as given.
        if (format == 3) {
            s << "<key>textureRect</key><string>" << rect << "</string>\n"
              << "<key>spriteOffset</key><string>" << offset.str() << "</string>\n"
              << "<key>textureRotated</key>" << (f.rotated ? "<true/>" : "<false/>") << "\n"
              << "<key>spriteSourceSize</key><string>" << source << "</string>\n"
              << "<key>aliases</key><array/>\n";
        } else {
            s << "<key>frame</key><string>" << rect << "</string>\n"
              << "<key>offset</key><string>" << offset.str() << "</string>\n"
              << "<key>rotated</key>" << (f.rotated ? "<true/>" : "<false/>") << "\n"
              << "<key>sourceSize</key><string>" << source << "</string>\n";
        }
        s << "</dict>\n";
    }
    s << "</dict>\n<key>metadata</key>\n<dict>\n<key>format</key><integer>" << format << "</integer>\n"
      << "<key>textureFileName</key><string>" << name << ".png</string>\n"
      << "<key>size</key><string>{" << picture.width() << "," << picture.height() << "}</string>\n"
      << "</dict>\n</dict>\n</plist>\n";
    return writeText(dir + name + ".plist", s.str());
}

} // namespace testsupport
