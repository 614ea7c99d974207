/*
 * Draws the game's pictures from a style name and a list of text arguments. drawArt finds the
 * style in a table, checks the number of arguments, bundles canvas, fonts, arguments and size into
 * a Ctx and calls the style's function. Those functions read their arguments by position and paint
 * from back to front, so the order of calls decides what covers what. Most measures are fractions
 * of the canvas, with y growing downwards. A bad argument throws inside the drawing function, and
 * drawArt turns that into an error text and a false result.
 */
#include "Art.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace assetgen {
namespace {

// The two side colours. AssetsTest.cpp tells the sides apart by summing red and blue over a frame,
// so kLeft must stay clearly more blue than red, and kRight the reverse.
constexpr Rgba kLeft{47, 128, 237, 255};
constexpr Rgba kRight{242, 153, 74, 255};
constexpr Rgba kGold{242, 201, 76, 255};
constexpr Rgba kGreen{39, 174, 96, 255};
constexpr Rgba kNight{31, 42, 68, 255};

// What a drawing function needs for one picture. It holds references only, so it must not outlive
// the drawArt call that made it.
struct Ctx {
    Canvas& c;
    Fonts& fonts;
    const std::vector<std::string>& args;
    float w, h;

    // Joins the arguments from index `from` on with spaces, so a title may be several words:
    // colour, PLAY, NOW gives "PLAY NOW" for label(1). A lone "-" means no text, which lets a
    // style that requires a title argument go without one.
    [[nodiscard]] std::string label(size_t from) const
    {
        std::string out;
        for (size_t i = from; i < args.size(); ++i) {
            out += (i > from ? " " : "") + args[i];
        }
        return out == "-" ? std::string() : out;
    }
    // Throws on a missing argument or one that doesn't start with a number; drawArt catches both.
    [[nodiscard]] int number(size_t i) const { return std::stoi(args.at(i)); }
    [[nodiscard]] Rgba colour(size_t i) const { return Rgba::hex(args.at(i)); }
};

// A triangle whose tip is size away from cx and whose back is 0.6 * size behind it. With cx = 50,
// size = 10 and dir = -1 the tip is at x = 40 and the back corners at x = 56, 10 above and below
// cy.
void arrowHead(Canvas& c, float cx, float cy, float size, int dir, Rgba col)
{
    // dir: -1 left, 1 right
    c.polygon(
        {{cx + dir * size, cy}, {cx - dir * size * 0.6f, cy - size}, {cx - dir * size * 0.6f, cy + size}},
        col);
}

// A bent stripe as one six-point outline: the outer edge from foot to tip to foot, then the inner
// edge back. s mirrors it vertically. With h = 20 and up set, the outer tip is at cy - 10 and, as
// t is 9, the inner one at cy - 1.
void chevron(Canvas& c, float cx, float cy, float w, float h, bool up, Rgba col)
{
    const float t = h * 0.45f;
    const float s = up ? 1.0f : -1.0f;
    c.polygon({{cx - w / 2, cy + s * h / 2},
               {cx, cy - s * h / 2},
               {cx + w / 2, cy + s * h / 2},
               {cx + w / 2 - t * 0.7f, cy + s * h / 2 + s * 0.0f},
               {cx, cy - s * h / 2 + s * t},
               {cx - w / 2 + t * 0.7f, cy + s * h / 2}},
              col);
}

// Ten corners 36 degrees apart, in turn on the outer and the inner radius. Taking off a quarter
// turn puts the first point straight up when angle is 0.
void star(Canvas& c, float cx, float cy, float outer, float inner, float angle, Rgba col)
{
    std::vector<Pt> pts;
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        const float a = angle + i * std::numbers::pi_v<float> / 5 - std::numbers::pi_v<float> / 2;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    c.polygon(pts, col);
}

void button(Ctx& x, bool round)
{
    const Rgba col = x.colour(0);
    // Height of the dark lower edge that makes the button look raised: 8 for a height of 100, but
    // at least 3 on small ones.
    const float edge = std::max(3.0f, x.h * 0.08f);
    if (round) {
        const float r = std::min(x.w, x.h) / 2 - 1;
        // The dark disc is moved down and the face up by half an edge each. Both radii are smaller
        // by the same amount, so the pair still fits the radius r around the centre.
        x.c.circle(x.w / 2, x.h / 2 + edge / 2, r - edge / 2, col.scaled(0.6f));
        x.c.circle(x.w / 2, x.h / 2 - edge / 2, r - edge / 2, col);
        x.c.ring(x.w / 2, x.h / 2 - edge / 2, r - edge / 2, std::max(2.0f, r * 0.06f), kWhite.withAlpha(200));
        x.c.text(x.fonts, x.label(1), x.w / 2, x.h / 2 - edge / 2, r * 1.6f, r * 0.5f, kWhite, 2,
                 col.scaled(0.5f));
        return;
    }
    const float radius = x.h * 0.3f;
    // The dark shape ends at h - 1 and the face at h - edge, so a dark strip shows at the bottom.
    // The label is placed by the face's middle, not the canvas's.
    x.c.roundRect(1, edge, x.w - 2, x.h - edge - 1, radius, col.scaled(0.6f));
    x.c.roundRect(1, 1, x.w - 2, x.h - edge - 1, radius, col);
    x.c.roundRect(4, 4, x.w - 8, (x.h - edge) * 0.35f, radius * 0.8f, kWhite.withAlpha(45));
    x.c.text(x.fonts, x.label(1), x.w / 2, (x.h - edge) / 2, x.w * 0.86f, (x.h - edge) * 0.55f, kWhite, 2,
             col.scaled(0.45f));
}

// Takes the title separately from the arguments, because the styles that use it keep their title
// at different positions.
void panelTitled(Ctx& x, const std::string& title)
{
    const Rgba col = x.colour(0);
    const float border = std::max(3.0f, std::min(x.w, x.h) * 0.025f);
    const float radius = std::min(x.w, x.h) * 0.12f;
    x.c.roundRect(0, 0, x.w, x.h, radius, kWhite.withAlpha(230));
    // Lowering the radius by the border keeps the inner corners concentric with the outer ones, so
    // the rim is equally wide all round.
    x.c.roundRect(border, border, x.w - 2 * border, x.h - 2 * border, radius - border, col.withAlpha(240));
    if (!title.empty()) {
        // The title band is 18 percent of the height but at least 40, and no more than half the
        // panel: 40 for a height of 100, 72 for 400.
        const float band = std::min(x.h * 0.5f, std::max(x.h * 0.18f, 40.0f));
        // A low panel has room for nothing but its title, which then goes in the middle; taller
        // ones keep it near the top and leave the rest free.
        const bool whole = x.h <= 170;
        const float cy = whole ? x.h / 2 : border + band * 0.6f;
        x.c.text(x.fonts, title, x.w / 2, cy, x.w * 0.85f, whole ? x.h * 0.45f : band * 0.6f, kWhite, 2,
                 col.scaled(0.4f));
    }
}

void panel(Ctx& x)
{
    panelTitled(x, x.label(1));
}

// The own-data panel: its title band and the entrants row in the panel's colour, and a light plate
// in the lower part where the own rank stands in black.
void mydata(Ctx& x)
{
    panelTitled(x, x.label(1));
    const float rim = std::max(3.0f, x.w * 0.012f);
    // The plate holds the own rank, whose digits at their largest reach nearly to the panel's rim.
    const float top = x.h * 0.69f;
    // The plate runs from 0.69 to 0.955 of the height, for example 138 to 191 in a panel 200 high.
    // The thin strip that follows lightens its upper edge.
    x.c.roundRect(x.w * 0.06f, top, x.w * 0.88f, x.h * 0.955f - top, x.h * 0.08f, Rgba{236, 240, 246, 255});
    x.c.roundRect(x.w * 0.06f, top, x.w * 0.88f, rim, rim / 2, kWhite.withAlpha(120));
}

// A panel with a see-through window (given as fractions of the panel: left, top, right,
// bottom, after the colour) for a sprite drawn under it; the title follows.
void showcase(Ctx& x)
{
    // The title starts at index 5, after the colour and the four fractions, which is why the table
    // asks for six arguments.
    panelTitled(x, x.label(5));
    const float l = std::stof(x.args.at(1)) * x.w, t = std::stof(x.args.at(2)) * x.h;
    const float r = std::stof(x.args.at(3)) * x.w, b = std::stof(x.args.at(4)) * x.h;
    const float rim = std::max(3.0f, x.w * 0.012f);
    // The rim is a filled shape larger than the window on each side. For a width of 200 and
    // fractions 0.1 and 0.9 the window spans 20 to 180, and with a rim of 3 this shape spans 17 to
    // 183.
    x.c.roundRect(l - rim, t - rim, r - l + 2 * rim, b - t + 2 * rim, rim * 3, kWhite.withAlpha(230));
    // Must come last: it cuts through both the panel and the rim's fill, and anything painted here
    // later would close the window again.
    x.c.clearRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t));
}

// The sound panel, with a caption under each row of buttons: effects above, music below.
void soundPanel(Ctx& x)
{
    panel(x);
    const Rgba shade = x.colour(0).scaled(0.4f);
    x.c.text(x.fonts, "EFFECTS", x.w / 2, x.h * 0.467f, x.w * 0.4f, x.h * 0.055f, kWhite.withAlpha(210), 2,
             shade);
    x.c.text(x.fonts, "MUSIC", x.w / 2, x.h * 0.905f, x.w * 0.4f, x.h * 0.055f, kWhite.withAlpha(210), 2,
             shade);
}

void background(Ctx& x)
{
    const Rgba col = x.colour(0);
    x.c.verticalGradient(col.scaled(1.15f), col.scaled(0.7f));
    // Soft diagonal bands give the flat colour some depth without drawing attention.
    for (int i = -static_cast<int>(x.h); i < x.w; i += 64) {
        x.c.polygon({{static_cast<float>(i), x.h}, {i + 24.0f, x.h}, {i + 24.0f + x.h, 0}, {i + x.h, 0}},
                    kWhite.withAlpha(14));
    }
    const std::string title = x.label(1);
    // The height tells a header from a full background; the latter has its title at a fixed 180
    // from the top.
    if (x.h < 400 && !title.empty()) {
        // A header's caption sits at its bottom edge: on a 16:9 screen the top 72 units of the
        // layout are off screen, and the banner ad covers the next 50.
        const float height = std::min(x.h * 0.2f, 48.0f);
        x.c.text(x.fonts, title, x.w / 2, x.h - height * 0.5f - 8, x.w * 0.9f, height, kWhite, 4, col.scaled(0.4f));
    } else if (!title.empty()) {
        x.c.text(x.fonts, title, x.w / 2, 180.0f, x.w * 0.9f, 64.0f, kWhite, 4, col.scaled(0.4f));
    }
}

// The play field is two frames at scale 1.25: the lower one (centred at d = 413) under the
// targets and the upper one (centred at d = 112.5, spanning d 0-225) over them, so the upper
// one is opaque and hides the targets waiting above. Both carry the two lanes, blue on the left
// and orange on the right, at the target columns (x = 101 and 219).
constexpr float kFieldUnit = 2.0f / 1.25f;
constexpr Rgba kFieldTop{24, 32, 54, 255};
constexpr Rgba kFieldBottom{12, 16, 28, 255};

void lanes(Ctx& x, float top, float bottom)
{
    // kFieldUnit is 1.6 pixels per layout unit, so a lane is 176 wide and the columns are centred
    // at 161.6 and 350.4. field and hud both call this, which keeps the lanes in line where the
    // two frames meet.
    const float laneW = 110 * kFieldUnit;
    x.c.roundRect(101 * kFieldUnit - laneW / 2, top, laneW, bottom - top, 18, kLeft.withAlpha(55));
    x.c.roundRect(219 * kFieldUnit - laneW / 2, top, laneW, bottom - top, 18, kRight.withAlpha(55));
}

void field(Ctx& x)
{
    x.c.verticalGradient(kFieldTop, kFieldBottom);
    // Lanes from under the upper frame down to the firing line under the lowest slot
    // (d = 432, targets 54 units high).
    const float lineY = x.h / 2 + (464 - 413) * kFieldUnit;
    // Starts above the canvas so that the rounded upper corners are cut off and the lanes seem to
    // run on.
    lanes(x, -20, lineY);
    x.c.roundRect(12, lineY, x.w - 24, 6, 3, kGold.withAlpha(200));
}

void hud(Ctx& x)
{
    // The bar for the clock and the targets left (labels at d = 169).
    const float top = (140 - 112.5f) * kFieldUnit + x.h / 2;
    const float bottom = (198 - 112.5f) * kFieldUnit + x.h / 2;
    // Fills the whole canvas with an opaque colour first; the targets behind would show through
    // any gap.
    x.c.fill(kFieldTop);
    // Runs past the lower edge to hide the rounded corners, so the lanes meet those of the frame
    // below. The bar is painted next and covers their upper corners.
    lanes(x, bottom, x.h + 20);
    x.c.roundRect(0, top, x.w, bottom - top, 0, kNight);
    x.c.roundRect(0, bottom - 6, x.w, 6, 0, kGold);
    x.c.roundRect(0, x.h - 4, x.w, 4, 0, kInk.withAlpha(160));
    // The part above the bar shows on tall screens only (d < 140).
    x.c.text(x.fonts, "ZINDREL", x.w / 2, (105 - 112.5f) * kFieldUnit + x.h / 2, x.w * 0.6f, 40,
             kWhite.withAlpha(60));
    x.c.text(x.fonts, "TIME", 108 * kFieldUnit, top + 12, 120, 16, kGold);
    x.c.text(x.fonts, "LEFT", 213 * kFieldUnit, top + 12, 120, 16, kGold);
}

void target(Ctx& x)
{
    // Any word other than "left" draws the right-hand target.
    const bool left = x.args.at(0) == "left";
    const Rgba col = left ? kLeft : kRight;
    const int dir = left ? -1 : 1;
    x.c.roundRect(2, 6, x.w - 4, x.h - 8, x.h * 0.25f, col.scaled(0.55f));
    x.c.roundRect(2, 2, x.w - 4, x.h - 10, x.h * 0.25f, col);
    // The face runs from 2 to h - 8, so its middle lies 3 above the canvas middle.
    const float cx = x.w / 2, cy = x.h / 2 - 3;
    // The discs go from large to small, each covering the middle of the one before, which leaves
    // rings.
    x.c.circle(cx, cy, x.h * 0.36f, kWhite);
    x.c.circle(cx, cy, x.h * 0.26f, Rgba{235, 87, 87, 255});
    x.c.circle(cx, cy, x.h * 0.16f, kWhite);
    x.c.circle(cx, cy, x.h * 0.07f, Rgba{235, 87, 87, 255});
    // Stays in the outer quarter of its side, where AssetsTest.cpp counts white pixels; it also
    // demands that the opposite quarter has none, so no other white may reach the edges.
    arrowHead(x.c, x.w / 2 + dir * x.w * 0.36f, cy, x.h * 0.22f, dir, kWhite);
}

void shoot(Ctx& x)
{
    const bool left = x.args.at(0) == "left";
    const int state = x.number(1);
    const Rgba base = left ? kLeft : kRight;
    // State 1 is darker and sunk, state 2 brighter with a ring around the middle, and any other
    // number gives the plain button.
    const Rgba col = state == 1 ? base.scaled(0.75f) : state == 2 ? base.scaled(1.25f) : base;
    const int dir = left ? -1 : 1;
    const float sink = state == 1 ? 8.0f : 0.0f;
    const float edge = 14;
    // The dark base does not move. The plain face ends 14 above the base's lower edge and the sunk
    // one only 6 above it, which makes it look pushed in.
    x.c.roundRect(4, edge, x.w - 8, x.h - edge - 4, 36, base.scaled(0.5f));
    x.c.roundRect(4, 4 + sink, x.w - 8, x.h - edge - 8, 36, col);
    // Includes the sink, so arrow, label and ring move with the face.
    const float cy = (x.h - edge) / 2 + sink;
    arrowHead(x.c, x.w / 2 + dir * x.w * 0.05f, cy - 14, x.h * 0.2f, dir, kWhite);
    x.c.text(x.fonts, left ? "LEFT" : "RIGHT", x.w / 2, cy + 40, x.w * 0.7f, 34, kWhite, 2,
             base.scaled(0.4f));
    if (state == 2) {
        x.c.ring(x.w / 2, cy, x.h * 0.42f, 6, kWhite.withAlpha(160));
    }
}

void pauseIcon(Ctx& x)
{
    x.c.circle(x.w / 2, x.h / 2, x.w / 2 - 1, kNight.scaled(1.4f));
    x.c.ring(x.w / 2, x.h / 2, x.w / 2 - 1, 3, kWhite);
    // The bars cover 0.32 to 0.44 and 0.56 to 0.68 of the width, evenly about the middle.
    x.c.roundRect(x.w * 0.32f, x.h * 0.28f, x.w * 0.12f, x.h * 0.44f, 2, kWhite);
    x.c.roundRect(x.w * 0.56f, x.h * 0.28f, x.w * 0.12f, x.h * 0.44f, 2, kWhite);
}

void digit(Ctx& x)
{
    x.c.circle(x.w / 2, x.h / 2, x.w / 2 - 2, kGold);
    x.c.ring(x.w / 2, x.h / 2, x.w / 2 - 2, 6, kInk);
    x.c.text(x.fonts, x.args.at(0), x.w / 2, x.h / 2, x.w * 0.7f, x.h * 0.62f, kInk);
}

void overlay(Ctx& x)
{
    // The low alpha lets the screen beneath show through; the text painted afterwards stays solid.
    x.c.fill(x.colour(0).withAlpha(110));
    const std::string text = x.label(1);
    if (!text.empty()) {
        x.c.text(x.fonts, text, x.w / 2, x.h * 0.36f, x.w * 0.8f, 90, kWhite, 5, x.colour(0).scaled(0.4f));
    }
}

void banner(Ctx& x)
{
    const Rgba col = x.colour(0);
    x.c.roundRect(0, 0, x.w, x.h, x.h * 0.3f, kWhite);
    x.c.roundRect(5, 5, x.w - 10, x.h - 10, x.h * 0.26f, col);
    x.c.text(x.fonts, x.label(1), x.w / 2, x.h / 2, x.w * 0.88f, x.h * 0.52f, kWhite, 3, col.scaled(0.4f));
}

void arrows(Ctx& x)
{
    const bool up = x.args.at(0) == "up";
    // Index of the bright chevron. One outside 0 to 2 lights none.
    const int lit = x.number(1);
    const Rgba col = up ? kGreen : Rgba{235, 87, 87, 255};
    for (int i = 0; i < 3; ++i) {
        // Lit chevron runs in the direction of the change.
        const int idx = up ? 2 - i : i;
        const float cy = x.h * (0.2f + 0.3f * i);
        chevron(x.c, x.w / 2, cy, x.w * 0.7f, x.h * 0.26f, up,
                idx == lit ? col.scaled(1.3f) : col.withAlpha(130));
    }
}

void picture(Ctx& x)
{
    const bool up = x.args.at(0) == "up";
    const int n = x.number(1);
    const Rgba body = up ? kGold : Rgba{130, 140, 160, 255};
    // The cheering figure hops 4 pixels on odd frames; the other sinks one pixel further with each
    // frame. headY carries this on to the body and the arms.
    const float bob = up ? (n % 2 == 0 ? 0.0f : -4.0f) : n * 1.0f;
    const float cx = x.w / 2, headY = x.h * 0.28f + bob;
    x.c.roundRect(cx - x.w * 0.2f, headY + x.h * 0.16f, x.w * 0.4f, x.h * 0.42f, 8, body);
    x.c.circle(cx, headY, x.w * 0.17f, body.scaled(1.2f));
    const float armY = headY + x.h * 0.24f;
    // Negative is upwards: raised arms reach 0.3 of the height in frames 0 and 1 and 0.2 after
    // that, while the sad figure's arms hang down.
    const float lift = up ? (n < 2 ? -0.3f : -0.2f) * x.h : 0.2f * x.h;
    x.c.line({cx - x.w * 0.18f, armY}, {cx - x.w * 0.36f, armY + lift}, 6, body);
    x.c.line({cx + x.w * 0.18f, armY}, {cx + x.w * 0.36f, armY + lift}, 6, body);
    x.c.circle(cx - 4, headY - 2, 2, kInk);
    x.c.circle(cx + 4, headY - 2, 2, kInk);
}

void starArt(Ctx& x)
{
    const int n = x.number(0);
    // Turns 18 degrees per frame. A five-pointed star looks the same after 72, so four frames make
    // a full cycle.
    const float a = n * std::numbers::pi_v<float> / 10;
    // The larger, darker star stays visible as an outline around the brighter one painted on it.
    star(x.c, x.w / 2, x.h / 2, x.w * 0.46f, x.w * 0.2f, a, kGold.scaled(0.8f));
    star(x.c, x.w / 2, x.h / 2, x.w * 0.38f, x.w * 0.16f, a, kGold.scaled(1.2f));
    // The glint jumps between 0.2 and 0.35 of the width on even and odd frames.
    x.c.circle(x.w * (0.2f + 0.15f * (n % 2)), x.h * 0.2f, 4, kWhite);
}

void spinner(Ctx& x)
{
    const int n = x.number(0);
    for (int i = 0; i < 8; ++i) {
        const float a = i * std::numbers::pi_v<float> / 4 - std::numbers::pi_v<float> / 2;
        // How many dots this one lies after dot 2n, the brightest. The second modulo is needed
        // because % can be negative in C++: i = 0 and n = 3 give -6, then 2. Four frames make a
        // full turn.
        const int age = ((i - 2 * n) % 8 + 8) % 8;
        // The largest age is 7, giving 255 - 196 = 59, so the value fits a byte and the faintest
        // dot can still be seen.
        const auto alpha = static_cast<uint8_t>(255 - age * 28);
        x.c.circle(x.w / 2 + std::cos(a) * x.w * 0.36f, x.h / 2 + std::sin(a) * x.h * 0.36f, x.w * 0.08f,
                   kWhite.withAlpha(alpha));
    }
}

void figure(Ctx& x)
{
    const int n = x.number(0);
    const float cx = x.w / 2;
    // Unlike most styles this one uses fixed pixel measures around the centre line. The body ends
    // at y = 182, so a lower canvas would cut it off.
    x.c.roundRect(cx - 34, 92, 68, 90, 20, kLeft);
    x.c.circle(cx, 60, 34, Rgba{250, 214, 170, 255});
    x.c.roundRect(cx - 36, 24, 72, 22, 10, kNight.scaled(1.3f));
    x.c.circle(cx - 12, 60, 4, kInk);
    x.c.circle(cx + 12, 60, 4, kInk);
    x.c.line({cx - 10, 76}, {cx + 10, 76}, 3, kInk);
    // Moves the hand by 0, 22, 0 and -22 pixels for n = 0 to 3, then repeats.
    const float wave = std::sin(n * std::numbers::pi_v<float> / 2) * 22;
    x.c.line({cx + 30, 112}, {cx + 58, 84 + wave}, 10, kLeft);
    x.c.line({cx - 30, 112}, {cx - 48, 150}, 10, kLeft);
}

void person(Ctx& x)
{
    x.c.circle(x.w / 2, x.h * 0.3f, x.w * 0.2f, kWhite);
    x.c.roundRect(x.w * 0.18f, x.h * 0.55f, x.w * 0.64f, x.h * 0.42f, x.w * 0.2f, kWhite);
}

void bar(Ctx& x)
{
    const Rgba col = x.colour(0);
    // Bars at least 40 high are see-through row stripes, fainter (40) for colours with full red
    // and green, such as white, than for others (140). Lower bars are opaque.
    const bool stripe = x.h >= 40;
    x.c.roundRect(0, 0, x.w, x.h, x.h * 0.3f,
                  col.withAlpha(stripe ? (col.r == 255 && col.g == 255 ? 40 : 140) : 255));
}

// A rounded plate in its colour with a rim, white unless a second colour is given.
void plate(Ctx& x)
{
    const float rim = std::max(3.0f, x.h * 0.05f);
    // The second colour is optional, so the table asks for one argument and the size is checked
    // here.
    x.c.roundRect(0, 0, x.w, x.h, x.h * 0.4f, x.args.size() > 1 ? x.colour(1) : kWhite);
    x.c.roundRect(rim, rim, x.w - 2 * rim, x.h - 2 * rim, x.h * 0.4f - rim, x.colour(0));
}

void frameArt(Ctx& x)
{
    const Rgba col = x.colour(0);
    const float r = std::min(x.w, x.h) * 0.2f;
    // A colour with much red counts as light and gets a grey rim, since a white one would hardly
    // show against it.
    x.c.roundRect(0, 0, x.w, x.h, r, col.r > 200 ? Rgba{150, 150, 150, 255} : kWhite);
    x.c.roundRect(4, 4, x.w - 8, x.h - 8, r - 4, col);
}

void howto(Ctx& x)
{
    const int page = x.number(0);
    x.c.verticalGradient(kNight.scaled(1.1f), kNight.scaled(0.7f));
    // The page is laid out for a width of 512; at 640 each measure grows by 1.25.
    const float s = x.w / 512.0f;
    const char* lines[][3] = {
        {"SHOOT THE LOWEST TARGET", "TAP THE BUTTON ON ITS SIDE", "TAP TO CONTINUE"},
        {"100 TARGETS AGAINST THE CLOCK", "A WRONG SIDE ENDS THE GAME", "TAP TO CONTINUE"},
        {"FASTER CLEARS RANK HIGHER", "REGISTER A NAME FOR RANKING", "TAP TO CONTINUE"},
        {"BEAT YOUR BEST TIME", "GOOD LUCK!", "TAP TO CONTINUE"},
    };
    // Pages count from 1, so 1 to 4 pick rows 0 to 3 and page 5 starts again at row 0.
    const auto& text = lines[(page - 1) % 4];
    x.c.text(x.fonts, text[0], x.w / 2, 50 * s, x.w * 0.9f, 30 * s, kWhite);
    x.c.text(x.fonts, text[1], x.w / 2, 95 * s, x.w * 0.9f, 26 * s, kGold);
    // A small column of targets over the two buttons, the lowest one marked.
    const bool sides[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i) {
        const float cy = (470 - i * 62) * s;
        const float cx = (sides[i] ? 170 : 342) * s;
        const Rgba col = sides[i] ? kLeft : kRight;
        x.c.roundRect(cx - 70 * s, cy - 26 * s, 140 * s, 52 * s, 14 * s, col);
        x.c.circle(cx, cy, 18 * s, kWhite);
        x.c.circle(cx, cy, 10 * s, Rgba{235, 87, 87, 255});
    }
    // Marks the lowest target, so its position must follow sides[0] and the 170 and 470 in the
    // loop. The pale disc on the left button further down shows the matching tap and depends on
    // the same entry.
    x.c.ring(170 * s, 470 * s, 54 * s, 5 * s, kGold);
    x.c.roundRect(60 * s, 560 * s, 180 * s, 110 * s, 24 * s, kLeft);
    x.c.roundRect(272 * s, 560 * s, 180 * s, 110 * s, 24 * s, kRight);
    arrowHead(x.c, 150 * s, 600 * s, 22 * s, -1, kWhite);
    arrowHead(x.c, 362 * s, 600 * s, 22 * s, 1, kWhite);
    x.c.text(x.fonts, "LEFT", 150 * s, 645 * s, 150 * s, 24 * s, kWhite);
    x.c.text(x.fonts, "RIGHT", 362 * s, 645 * s, 150 * s, 24 * s, kWhite);
    x.c.circle(150 * s, 615 * s, 30 * s, kWhite.withAlpha(90));
    x.c.text(x.fonts, text[2], x.w / 2, 730 * s, x.w * 0.8f, 28 * s, kWhite.withAlpha(220));
}

void logo(Ctx& x)
{
    // The band from 0.66 to 0.74 of the height stays empty: the start-up status line shows there.
    x.c.fill(kWhite);
    x.c.circle(x.w / 2, x.h * 0.32f, x.w * 0.22f, kLeft);
    x.c.circle(x.w / 2, x.h * 0.32f, x.w * 0.15f, kWhite);
    x.c.circle(x.w / 2, x.h * 0.32f, x.w * 0.08f, kRight);
    x.c.text(x.fonts, "VESKO", x.w / 2, x.h * 0.54f, x.w * 0.7f, x.w * 0.14f, kNight);
    // The last line above the free band. Its position depends on the height but its size on the
    // width, so both count when the canvas changes shape.
    x.c.text(x.fonts, "GAMES", x.w / 2, x.h * 0.61f, x.w * 0.5f, x.w * 0.06f, kLeft);
}

// The icon of one of the maker's apps on the house-ad pages: a rounded square in the app's colour
// with its motif (circle, star, diamond, ring, bolt or target) and its initials.
void appIcon(Ctx& x)
{
    // The arguments are colour, motif and then the initials, which may be several words.
    const Rgba col = x.colour(0);
    const std::string motif = x.args.at(1);
    const float r = x.w * 0.22f;
    x.c.roundRect(0, 0, x.w, x.h, r, col.scaled(0.6f));
    // The face stops at 96 percent of the height, leaving a strip of the darker shape as a lower
    // edge.
    x.c.roundRect(0, 0, x.w, x.h * 0.96f, r, col);
    x.c.roundRect(x.w * 0.06f, x.h * 0.05f, x.w * 0.88f, x.h * 0.3f, r * 0.8f, kWhite.withAlpha(40));
    const float cx = x.w / 2, cy = x.h * 0.42f, size = x.w * 0.24f;
    if (motif == "circle") {
        x.c.circle(cx, cy, size, kWhite);
    } else if (motif == "star") {
        star(x.c, cx, cy, size * 1.2f, size * 0.5f, 0.0f, kWhite);
    } else if (motif == "diamond") {
        x.c.polygon({{cx, cy - size * 1.1f}, {cx + size, cy}, {cx, cy + size * 1.1f}, {cx - size, cy}}, kWhite);
    } else if (motif == "ring") {
        x.c.ring(cx, cy, size, size * 0.35f, kWhite);
    } else if (motif == "bolt") {
        x.c.polygon({{cx + size * 0.2f, cy - size * 1.2f}, {cx - size * 0.8f, cy + size * 0.15f},
                     {cx - size * 0.05f, cy + size * 0.15f}, {cx - size * 0.3f, cy + size * 1.2f},
                     {cx + size * 0.8f, cy - size * 0.2f}, {cx + size * 0.05f, cy - size * 0.2f}},
                    kWhite);
    } else {
        x.c.circle(cx, cy, size, kWhite);
        x.c.circle(cx, cy, size * 0.65f, kRight);
        x.c.circle(cx, cy, size * 0.3f, kWhite);
    }
    x.c.text(x.fonts, x.label(2), cx, x.h * 0.8f, x.w * 0.8f, x.h * 0.16f, kWhite, 2, col.scaled(0.5f));
}

// How a style is drawn and the fewest arguments it accepts. More are allowed, since titles take up
// all that follow.
struct Style {
    size_t minArgs;
    std::function<void(Ctx&)> draw;
};

// Built on the first call and kept. To add a style, enter it here with a minimum that covers each
// argument its function needs. "blank" paints nothing but has to be listed, or drawArt would
// reject it as unknown.
const std::map<std::string, Style>& styles()
{
    static const std::map<std::string, Style> table = {
        {"button", {2, [](Ctx& x) { button(x, false); }}},
        {"icon", {2, [](Ctx& x) { button(x, true); }}},
        {"panel", {2, panel}},
        {"mydata", {2, mydata}},
        {"showcase", {6, showcase}},
        {"soundpanel", {2, soundPanel}},
        {"bg", {2, background}},
        {"field", {0, field}},
        {"hud", {0, hud}},
        {"target", {1, target}},
        {"shoot", {2, shoot}},
        {"pause", {0, pauseIcon}},
        {"digit", {1, digit}},
        {"overlay", {2, overlay}},
        {"banner", {2, banner}},
        {"arrows", {2, arrows}},
        {"picture", {2, picture}},
        {"star", {1, starArt}},
        {"spinner", {1, spinner}},
        {"figure", {1, figure}},
        {"person", {0, person}},
        {"bar", {1, bar}},
        {"blank", {0, [](Ctx&) {}}},
        {"plate", {1, plate}},
        {"frame", {1, frameArt}},
        {"howto", {1, howto}},
        {"logo", {0, logo}},
        {"appicon", {3, appIcon}},
    };
    return table;
}

} // namespace

// Returns false with the reason in error if the style is unknown, has too few arguments or has one
// that can't be read. On success error is left as it was.
bool drawArt(Canvas& canvas, Fonts& fonts, const std::string& style, const std::vector<std::string>& args,
             std::string& error)
{
    auto it = styles().find(style);
    if (it == styles().end()) {
        error = "unknown style '" + style + "'";
        return false;
    }
    // Checked before drawing, so a short list gets a clear message and leaves the canvas
    // untouched.
    if (args.size() < it->second.minArgs) {
        error = "style '" + style + "' needs " + std::to_string(it->second.minArgs) + " arguments";
        return false;
    }
    Ctx ctx{canvas, fonts, args, static_cast<float>(canvas.width()), static_cast<float>(canvas.height())};
    // Catches what stoi, stof and at() throw for bad arguments. Some shapes may have been painted
    // by then, so the canvas should not be used after a false result.
    try {
        it->second.draw(ctx);
    } catch (const std::exception& e) {
        error = "bad argument for style '" + style + "': " + e.what();
        return false;
    }
    return true;
}

} // namespace assetgen
