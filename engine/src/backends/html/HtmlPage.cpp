/*
 * Lays out a page with litehtml and paints it in software into an Image. HtmlPage owns a
 * Container, which litehtml calls back for fonts, text, pictures, backgrounds and clipping, and
 * which holds the state those callbacks share. Layout works in whole CSS pixels and painting in
 * frame pixels, density being the factor between them. layout() has to come before render(), since
 * it sets the size and computes positions. Pictures are asked for through a callback and come back
 * later through setImage(), which lays the page out again.
 */
#include "backends/html/HtmlPage.h"

#include "engine/Log.h"
#include "engine/SystemFont.h"

#include <litehtml/litehtml.h>
#include <litehtml/url.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace zen::html {

namespace {

// One context for every page: it holds the parsed default style sheet.
litehtml::context& sharedContext()
{
    // Built on first use and never deleted, so a page that outlives other statics at exit can
    // still use it.
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();
        c->load_master_stylesheet(defaultStyleSheet());
        return c;
    }();
    return *context;
}

struct Font {
    std::string name; // a system font name: regular or bold
    float pixels = 0; // size in frame pixels
    unsigned decoration = 0;
    SystemFontMetrics metrics; // in frame pixels
};

Color4B toColor(const litehtml::web_color& c)
{
    return {c.red, c.green, c.blue, c.alpha};
}

// The right and bottom edges are exclusive, so rectangles that share an edge neither overlap nor
// leave a gap.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // [x0, x1) x [y0, y1)
    [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Rectangles that do not meet give one with x1 <= x0 or y1 <= y0, which empty() reports and
    // the painting loops skip without a special case.
    [[nodiscard]] PixelRect intersect(const PixelRect& o) const
    {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Lays `c` over the pixel already there. There is no bounds check, so callers clip to the canvas
// first.
void blend(Image& image, int x, int y, Color4B c)
{
    if (c.a == 0) {
        return;
    }
    if (c.a == 255) {
        image.setPixel(x, y, c);
        return;
    }
    Color4B d = image.pixel(x, y);
    int a = c.a, ia = 255 - c.a;
    // Adding 127 before the division rounds to the nearest value. With s = 200 over t = 100 at a =
    // 128: (25600 + 12700 + 127) / 255 = 150.
    auto mix = [&](int s, int t) { return static_cast<uint8_t>((s * a + t * ia + 127) / 255); };
    // Over an opaque pixel this is a + (255 - a) = 255, so a canvas that starts opaque stays so.
    int outA = a + (d.a * ia + 127) / 255;
    image.setPixel(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(outA)});
}

// Inside a rectangle with rounded corners (radii in pixels, top-left, top-right, bottom-right,
// bottom-left)?
bool insideRounded(int x, int y, const PixelRect& r, const int radii[4])
{
    // Measures from the pixel's centre to the centre of the corner's circle. With radius 4 at the
    // origin, pixel (0, 0) is 3.5 away on both axes, 24.5 > 16, so outside; pixel (1, 1) gives
    // 12.5, so inside.
    auto outside = [&](int cx, int cy, int rad) {
        float dx = static_cast<float>(x) + 0.5f - static_cast<float>(cx);
        float dy = static_cast<float>(y) + 0.5f - static_cast<float>(cy);
        return dx * dx + dy * dy > static_cast<float>(rad * rad);
    };
    // Only pixels in the square that a corner's radius spans are tested against its circle; the
    // rest of the rectangle is inside. A radius of 0 leaves its corner square.
    if (radii[0] > 0 && x < r.x0 + radii[0] && y < r.y0 + radii[0]) {
        return !outside(r.x0 + radii[0], r.y0 + radii[0], radii[0]);
    }
    if (radii[1] > 0 && x >= r.x1 - radii[1] && y < r.y0 + radii[1]) {
        return !outside(r.x1 - radii[1], r.y0 + radii[1], radii[1]);
    }
    if (radii[2] > 0 && x >= r.x1 - radii[2] && y >= r.y1 - radii[2]) {
        return !outside(r.x1 - radii[2], r.y1 - radii[2], radii[2]);
    }
    if (radii[3] > 0 && x < r.x0 + radii[3] && y >= r.y1 - radii[3]) {
        return !outside(r.x0 + radii[3], r.y1 - radii[3], radii[3]);
    }
    return true;
}

} // namespace

// litehtml keeps a pointer to this object for as long as the document lives, so it must outlive
// `document` and stay at one address; HtmlPage holds it through a unique_ptr. Callbacks for fonts
// and pictures come during parsing and layout, those for drawing during render().
struct HtmlPage::Container : public litehtml::document_container {
    std::string source;
    std::string baseUrl;
    ImageRequest requestImage;
    litehtml::document::ptr document;
    std::vector<Font> fonts;
    // An entry appears when a picture is first asked for. `image` stays empty until setImage()
    // delivers one, and also when it delivers none.
    struct Picture {
        bool arrived = false;
        std::optional<Image> image;
    };
    std::map<std::string, Picture> pictures;
    Size cssSize;
    float density = 1.0f;
    // Set by the first layout(); until then there is no width for setImage() to lay out with.
    bool laidOut = false;

    // While rendering:
    Image* canvas = nullptr;
    // Each entry is already cut by those below it, so the last one alone is the clip in force.
    std::vector<PixelRect> clips;
    // Carries the address from on_anchor_click() back to linkAt(), which sets off the click.
    std::string clickedLink;

    [[nodiscard]] int px(int css) const { return static_cast<int>(std::lround(static_cast<float>(css) * density)); }
    [[nodiscard]] PixelRect toPixels(const litehtml::position& p) const
    {
        // Converts both edges rather than a width, so neighbours still meet after rounding. At
        // density 1.5, boxes [1, 2) and [2, 3) become [2, 3) and [3, 5); scaling and rounding the
        // width would make the first [2, 4), over its neighbour.
        return {px(p.x), px(p.y), px(p.x + p.width), px(p.y + p.height)};
    }
    [[nodiscard]] PixelRect clip() const
    {
        PixelRect whole{0, 0, canvas ? canvas->width() : 0, canvas ? canvas->height() : 0};
        return clips.empty() ? whole : whole.intersect(clips.back());
    }
    void fill(const PixelRect& r, Color4B color, const int radii[4] = nullptr)
    {
        // Without a canvas the clip is empty, so the loops do not run and the null pointer is not
        // touched.
        PixelRect c = r.intersect(clip());
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                // Corners are judged against the full `r`, not the clipped part, so a shape cut by
                // the clip does not get new round corners at the cut.
                if (radii == nullptr || insideRounded(x, y, r, radii)) {
                    blend(*canvas, x, y, color);
                }
            }
        }
    }
    // Draws `image` scaled into `dest` (bilinear), clipped to `bound` and the clip stack.
    void drawImage(const Image& image, const PixelRect& dest, const PixelRect& bound, const int radii[4])
    {
        if (image.empty() || dest.empty()) {
            return;
        }
        PixelRect c = dest.intersect(bound).intersect(clip());
        // Source pixels per destination pixel, taken from the whole `dest`, so clipping does not
        // change the scaling.
        float sx = static_cast<float>(image.width()) / static_cast<float>(dest.x1 - dest.x0);
        float sy = static_cast<float>(image.height()) / static_cast<float>(dest.y1 - dest.y0);
        for (int y = c.y0; y < c.y1; ++y) {
            // Maps pixel centres to pixel centres. Stretching 2 pixels to 4 gives a scale of 0.5:
            // position 0 lands at -0.25 and is held at 0, position 1 at 0.25, a quarter of the way
            // to the second source pixel. Without the lower limit the blend weight would be
            // negative at the first edge.
            float fy = std::max(0.0f, (static_cast<float>(y - dest.y0) + 0.5f) * sy - 0.5f);
            int iy = std::min(static_cast<int>(fy), image.height() - 1);
            // At the last row the neighbour is the row itself, which repeats the edge instead of
            // reading past it.
            int iy1 = std::min(iy + 1, image.height() - 1);
            float ty = fy - static_cast<float>(iy);
            for (int x = c.x0; x < c.x1; ++x) {
                // The rounded corners belong to the box being painted, not to the picture, which
                // may be larger or smaller than it.
                if (radii != nullptr && !insideRounded(x, y, bound, radii)) {
                    continue;
                }
                float fx = std::max(0.0f, (static_cast<float>(x - dest.x0) + 0.5f) * sx - 0.5f);
                int ix = std::min(static_cast<int>(fx), image.width() - 1);
                int ix1 = std::min(ix + 1, image.width() - 1);
                float tx = fx - static_cast<float>(ix);
                Color4B p00 = image.pixel(ix, iy), p10 = image.pixel(ix1, iy);
                Color4B p01 = image.pixel(ix, iy1), p11 = image.pixel(ix1, iy1);
                // Blends the two upper pixels, then the two lower ones, by tx, and the two results
                // by ty.
                auto lerp = [&](uint8_t a, uint8_t b, uint8_t c2, uint8_t d) {
                    float top = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * tx;
                    float bottom = static_cast<float>(c2) + (static_cast<float>(d) - static_cast<float>(c2)) * tx;
                    return static_cast<uint8_t>(std::lround(top + (bottom - top) * ty));
                };
                blend(*canvas, x, y,
                      {lerp(p00.r, p10.r, p01.r, p11.r), lerp(p00.g, p10.g, p01.g, p11.g),
                       lerp(p00.b, p10.b, p01.b, p11.b), lerp(p00.a, p10.a, p01.a, p11.a)});
            }
        }
    }

    // Handles are positions in `fonts` plus one, so that 0 can mean no font. The pointer is good
    // only until the next create_font(), which may move the vector's storage.
    const Font* font(litehtml::uint_ptr handle) const
    {
        return handle == 0 || handle > fonts.size() ? nullptr : &fonts[handle - 1];
    }

    std::string resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* base) const
    {
        // A base given by litehtml, such as a style sheet's address, goes before the page's own.
        std::string b = base != nullptr && *base != '\0' ? base : baseUrl;
        return resolveUrl(b, src != nullptr ? src : "");
    }

    // --- document_container ----------------------------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override
    {
        Font f;
        f.name = weight >= 600 ? "Arial-BoldMT" : "Arial";
        f.pixels = static_cast<float>(size) * density;
        f.decoration = decoration;
        f.metrics = systemFontMetrics(f.name, f.pixels);
        if (fm != nullptr) {
            // The reverse of px(): litehtml lays out in CSS pixels, so 26 frame pixels at density
            // 2 are reported as 13. The exact frame values stay in f.metrics for draw_text().
            auto css = [&](int pixels) {
                return static_cast<int>(std::lround(static_cast<float>(pixels) / density));
            };
            fm->ascent = css(f.metrics.ascent);
            fm->descent = css(f.metrics.descent);
            fm->height = css(f.metrics.lineHeight);
            fm->x_height = css(f.metrics.xHeight);
            // With a line under or through the text, spaces must be drawn too, or the line would
            // break between words.
            fm->draw_spaces = (decoration & (litehtml::font_decoration_underline |
                                             litehtml::font_decoration_linethrough)) != 0;
        }
        fonts.push_back(std::move(f));
        // The size after the push is the new font's index plus one, as font() expects.
        return fonts.size();
    }
    void delete_font(litehtml::uint_ptr) override {} // kept until the page goes
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override
    {
        const Font* f = font(handle);
        if (f == nullptr || text == nullptr) {
            return 0;
        }
        // Measured at the size that is really drawn and then scaled back, so layout agrees with
        // the glyphs: 100 frame pixels at density 1.5 become 67 CSS pixels.
        float w = static_cast<float>(systemTextWidth(f->name, f->pixels, text));
        return static_cast<int>(std::lround(w / density));
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                   litehtml::web_color color, const litehtml::position& pos) override
    {
        const Font* f = font(handle);
        if (f == nullptr || text == nullptr || canvas == nullptr) {
            return;
        }
        Image glyphs = renderSystemText(f->name, f->pixels, text);
        // litehtml gives the text's box; the baseline lies the font's descent above its bottom,
        // and the glyph image starts the ascent above that.
        int baseline = px(pos.bottom()) - f->metrics.descent;
        int x0 = px(pos.x);
        int y0 = baseline - f->metrics.ascent;
        Color4B tint = toColor(color);
        PixelRect c = clip();
        for (int y = 0; y < glyphs.height(); ++y) {
            for (int x = 0; x < glyphs.width(); ++x) {
                int cx = x0 + x, cy = y0 + y;
                if (cx < c.x0 || cx >= c.x1 || cy < c.y0 || cy >= c.y1) {
                    continue;
                }
                // Only the alpha of the rendered text is used, as coverage; the colour comes from
                // the style. Coverage 128 with a colour alpha of 128 gives 64.
                uint8_t a = glyphs.pixel(x, y).a;
                if (a != 0) {
                    blend(*canvas, cx, cy, {tint.r, tint.g, tint.b, static_cast<uint8_t>(a * tint.a / 255)});
                }
            }
        }
        if ((f->decoration & litehtml::font_decoration_underline) != 0) {
            // At least one pixel thick, and one thickness below the baseline: at density 2 with
            // the baseline at 40, rows 42 and 43 are filled.
            int thickness = std::max(1, static_cast<int>(std::lround(density)));
            fill({x0, baseline + thickness, x0 + glyphs.width(), baseline + 2 * thickness}, tint);
        }
    }
    // 72 points and 96 CSS pixels both make an inch, so 12pt is 16px; the integer division drops
    // fractions, so 10pt is 13px.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override
    {
        if (canvas == nullptr || marker.marker_type == litehtml::list_style_type_none) {
            return;
        }
        PixelRect r = toPixels(marker.pos);
        // A radius of half the width turns the marker's square box into a disc. Every marker type
        // but none and square is drawn this way.
        int radius = (r.x1 - r.x0) / 2;
        int radii[4] = {radius, radius, radius, radius};
        fill(r, toColor(marker.color), marker.marker_type == litehtml::list_style_type_square ? nullptr : radii);
    }
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override
    {
        std::string url = resolve(src, baseurl);
        // The resolved address is the key, so a picture used in many places, or met again when the
        // page is parsed anew, is requested once.
        if (url.empty() || pictures.count(url) != 0) {
            return;
        }
        // Creates the empty entry before the request goes out, so the address is already known if
        // the answer comes back within the call.
        pictures[url];
        if (requestImage) {
            requestImage(url);
        }
    }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override
    {
        auto it = pictures.find(resolve(src, baseurl));
        // A picture that is not there yet takes up no room; setImage() lays the page out again
        // once it arrives. One source pixel counts as one CSS pixel.
        if (it != pictures.end() && it->second.image) {
            sz.width = it->second.image->width();
            sz.height = it->second.image->height();
        } else {
            sz.width = 0;
            sz.height = 0;
        }
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override
    {
        if (canvas == nullptr) {
            return;
        }
        PixelRect box = toPixels(bg.border_box);
        // One radius serves each corner, the horizontal one, as insideRounded() knows only
        // circular corners.
        int radii[4] = {px(bg.border_radius.top_left_x), px(bg.border_radius.top_right_x),
                        px(bg.border_radius.bottom_right_x), px(bg.border_radius.bottom_left_x)};
        bool rounded = radii[0] > 0 || radii[1] > 0 || radii[2] > 0 || radii[3] > 0;
        PixelRect clipBox = toPixels(bg.clip_box);
        if (bg.color.alpha != 0) {
            // Rounded boxes are also cut to the border box, since the radii are measured from that
            // rectangle's corners.
            fill(rounded ? box.intersect(clipBox) : clipBox, toColor(bg.color), rounded ? radii : nullptr);
        }
        if (bg.image.empty()) {
            return;
        }
        auto it = pictures.find(resolve(bg.image.c_str(), bg.baseurl.c_str()));
        if (it == pictures.end() || !it->second.image) {
            return;
        }
        litehtml::position dest(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
        drawImage(*it->second.image, toPixels(dest), rounded ? box.intersect(clipBox) : clipBox,
                  rounded ? radii : nullptr);
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override
    {
        if (canvas == nullptr) {
            return;
        }
        auto visible = [](const litehtml::border& b) {
            return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
        };
        // Each side is a plain strip along the box's edge, in one solid colour whatever its style.
        // The strips overlap at the corners, where left and right, painted last, lie on top.
        PixelRect r = toPixels(pos);
        if (visible(borders.top)) {
            fill({r.x0, r.y0, r.x1, r.y0 + px(borders.top.width)}, toColor(borders.top.color));
        }
        if (visible(borders.bottom)) {
            fill({r.x0, r.y1 - px(borders.bottom.width), r.x1, r.y1}, toColor(borders.bottom.color));
        }
        if (visible(borders.left)) {
            fill({r.x0, r.y0, r.x0 + px(borders.left.width), r.y1}, toColor(borders.left.color));
        }
        if (visible(borders.right)) {
            fill({r.x1 - px(borders.right.width), r.y0, r.x1, r.y1}, toColor(borders.right.color));
        }
    }
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override
    {
        if (base != nullptr && *base != '\0') {
            // Resolved against the base so far, so a relative base works too; links and pictures
            // met afterwards use the result.
            baseUrl = resolveUrl(baseUrl, base);
        }
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override
    {
        if (url != nullptr && *url != '\0') {
            clickedLink = resolveUrl(baseUrl, url);
        }
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        if (tt == litehtml::text_transform_uppercase) {
            for (char& ch : text) {
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
        } else if (tt == litehtml::text_transform_lowercase) {
            for (char& ch : text) {
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
        }
    }
    // Pages bring their styles inline; style sheets of other addresses are not fetched.
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text.clear(); }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override
    {
        // Cuts the new clip by the current one, so an inner element cannot paint outside its
        // ancestors' clips. del_clip() then restores the outer clip by a single pop.
        clips.push_back(clip().intersect(toPixels(pos)));
    }
    void del_clip() override
    {
        if (!clips.empty()) {
            clips.pop_back();
        }
    }
    void get_client_rect(litehtml::position& client) const override
    {
        // The viewport in CSS pixels, as last given to layout(), not the size of the document.
        client = litehtml::position(0, 0, static_cast<int>(cssSize.width), static_cast<int>(cssSize.height));
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        // Null tells litehtml to create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = static_cast<int>(cssSize.width);
        media.height = static_cast<int>(cssSize.height);
        media.device_width = media.width;
        media.device_height = media.height;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        // A CSS inch has 96 pixels, so density 2 reports 192 dots per inch to media queries.
        media.resolution = static_cast<int>(std::lround(96.0f * density));
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }
};

HtmlPage::HtmlPage(const std::string& source, const std::string& baseUrl, ImageRequest requestImage)
    : m_container(std::make_unique<Container>())
{
    // These fields must be set before the parse below, which already calls back to resolve
    // addresses and request pictures. requestImage may therefore run before this constructor has
    // returned.
    m_container->source = source;
    m_container->baseUrl = baseUrl;
    m_container->requestImage = std::move(requestImage);
    m_container->document = litehtml::document::createFromUTF8(source.c_str(), m_container.get(), &sharedContext());
}

HtmlPage::~HtmlPage()
{
    // The document calls back into the container while it goes.
    m_container->document.reset();
}

void HtmlPage::setImage(const std::string& url, std::optional<Image> image)
{
    // `url` has to be the address exactly as passed to requestImage, since lookups go by that
    // text. An empty `image` records that none could be had, and the picture keeps its zero size.
    auto& picture = m_container->pictures[url];
    picture.arrived = true;
    picture.image = std::move(image);
    // The picture's size may move everything after it, hence the new layout. The document is null
    // while layout() parses again, so a picture that arrives during that parse is just stored for
    // the layout to come.
    if (m_container->laidOut && m_container->document) {
        m_container->document->render(static_cast<int>(m_container->cssSize.width));
    }
}

void HtmlPage::layout(Size cssSize, float density)
{
    Container& c = *m_container;
    if (density != c.density) {
        // Fonts were measured at the old density: parse again so that they are measured anew.
        c.density = density;
        // The document goes before the fonts, because its elements hold handles into that list.
        // Pictures are kept, as their sizes do not depend on density, and are not requested again.
        c.document.reset();
        c.fonts.clear();
        c.document = litehtml::document::createFromUTF8(c.source.c_str(), &c, &sharedContext());
    }
    // Set before the calls below, which read it back through get_media_features() and
    // get_client_rect().
    c.cssSize = cssSize;
    c.laidOut = true;
    if (c.document) {
        // Chooses the media rules for the new size first, so that the layout after it uses the
        // right styles.
        c.document->media_changed();
        c.document->render(static_cast<int>(cssSize.width));
    }
}

float HtmlPage::documentHeight() const
{
    // In CSS pixels, as of the last layout.
    return m_container->document ? static_cast<float>(m_container->document->height()) : 0.0f;
}

Image HtmlPage::render(float scrollY, int pixelWidth, int pixelHeight)
{
    Container& c = *m_container;
    // Starts as opaque white, the ground seen where the page paints nothing. Negative sizes count
    // as 0 and return an empty image.
    Image out(std::max(pixelWidth, 0), std::max(pixelHeight, 0), {255, 255, 255, 255});
    if (!c.document || out.empty()) {
        return out;
    }
    c.canvas = &out;
    // Drops clips left from an earlier drawing, so each one starts with the whole canvas.
    c.clips.clear();
    // The scroll is in CSS pixels and rounded to a whole one, as litehtml draws at integer
    // positions.
    int offset = static_cast<int>(std::lround(scrollY));
    // The clip is in viewport coordinates: the document is drawn shifted up by the scroll.
    litehtml::position viewport(0, 0, static_cast<int>(c.cssSize.width), static_cast<int>(c.cssSize.height));
    c.document->draw(0, 0, -offset, &viewport);
    // `out` is about to leave this function, so the pointer must not outlast the drawing.
    c.canvas = nullptr;
    return out;
}

// Finds a link by acting out a click and seeing whether litehtml reports an anchor. The point is
// in CSS pixels from the top of the document, so a caller with a scrolled view adds the scroll
// itself.
std::optional<std::string> HtmlPage::linkAt(Vec2 documentPoint)
{
    Container& c = *m_container;
    if (!c.document) {
        return std::nullopt;
    }
    int x = static_cast<int>(documentPoint.x), y = static_cast<int>(documentPoint.y);
    litehtml::position::vector redraw;
    // Cleared first, or a click on empty space would return the link of an earlier one.
    c.clickedLink.clear();
    // The order is that of a real mouse: hover picks the element, and press and release at the
    // same point make the click. Leaving afterwards takes the hover state off again, so it does
    // not show in the next rendering. The redraw areas are not needed, as render() paints the
    // whole view.
    c.document->on_mouse_over(x, y, x, y, redraw);
    c.document->on_lbutton_down(x, y, x, y, redraw);
    c.document->on_lbutton_up(x, y, x, y, redraw);
    c.document->on_mouse_leave(redraw);
    if (c.clickedLink.empty()) {
        return std::nullopt;
    }
    return c.clickedLink;
}

std::string HtmlPage::resolveUrl(const std::string& base, const std::string& reference)
{
    // With no base there is nothing to resolve against, so the reference is returned unchanged.
    if (base.empty()) {
        return reference;
    }
    return litehtml::resolve(litehtml::url(base), litehtml::url(reference)).string();
}

} // namespace zen::html
