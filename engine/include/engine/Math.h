// Maths types of the engine: points, sizes, rectangles, colours and 2D affine transforms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zen {

// A point or an offset, depending on the caller. The arithmetic works per component and returns
// new values, and nothing guards a division by zero.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float px, float py) : x(px), y(py) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares the floats exactly, so values reached by different arithmetic can differ;
    // fuzzyEquals takes a tolerance.
    constexpr bool operator==(const Vec2&) const = default;

    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y); }
    [[nodiscard]] float distance(Vec2 o) const { return (*this - o).length(); }
    [[nodiscard]] bool fuzzyEquals(Vec2 o, float eps) const
    {
        // The tolerance applies to each axis on its own: with eps 1, points differing by (1, 1)
        // are equal although their distance is about 1.41.
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size&) const = default;
};

// The origin is the corner with the smallest coordinates: the bottom-left where y points up, the
// top-left in frame pixels, where y points down. Sizes are expected not to be negative; with a
// negative width the minimum lies beyond the maximum and containsPoint is false for every point.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect&) const = default;

    [[nodiscard]] constexpr float getMinX() const { return origin.x; }
    [[nodiscard]] constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    [[nodiscard]] constexpr float getMaxX() const { return origin.x + size.width; }
    [[nodiscard]] constexpr float getMinY() const { return origin.y; }
    [[nodiscard]] constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
    [[nodiscard]] constexpr float getMaxY() const { return origin.y + size.height; }

    // Edges count as inside, so a touch on the border of a button hits it.
    [[nodiscard]] constexpr bool containsPoint(Vec2 p) const
    {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    [[nodiscard]] constexpr bool intersectsRect(const Rect& r) const
    {
        // True unless one rectangle lies wholly beyond the other on some axis. The strict
        // comparisons make shared edges count: x ranges 0 to 10 and 10 to 20 meet.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    [[nodiscard]] Rect unionWith(const Rect& r) const
    {
        // An empty rectangle still contributes its origin: a default Rect joined with (5, 5, 2, 2)
        // gives (0, 0, 7, 7).
        float minX = std::min(getMinX(), r.getMinX());
        float minY = std::min(getMinY(), r.getMinY());
        float maxX = std::max(getMaxX(), r.getMaxX());
        float maxY = std::max(getMaxY(), r.getMaxY());
        return {minX, minY, maxX - minX, maxY - minY};
    }
};

struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    constexpr bool operator==(const Color3B&) const = default;

    // Only declared here, because the type is still incomplete inside its own body; the inline
    // definitions below may appear in every file that includes this header.
    static const Color3B WHITE;
    static const Color3B BLACK;
    static const Color3B RED;
};
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};

struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    constexpr bool operator==(const Color4F&) const = default;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    // The defaults form the identity. The braced results of then() and inverted() rely on this
    // field order.
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float tx = 0.0f, ty = 0.0f;

    static constexpr AffineTransform identity() { return {}; }

    [[nodiscard]] constexpr Vec2 apply(Vec2 p) const
    {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // The axis-aligned box around the transformed rectangle.
    [[nodiscard]] Rect apply(const Rect& r) const
    {
        Vec2 p[4] = {apply(Vec2{r.getMinX(), r.getMinY()}), apply(Vec2{r.getMaxX(), r.getMinY()}),
                     apply(Vec2{r.getMinX(), r.getMaxY()}), apply(Vec2{r.getMaxX(), r.getMaxY()})};
        // Starts from the first corner, not from zero, so that the box doesn't stretch to the
        // origin. A quarter turn (a 0, b 1, c -1, d 0) takes (0, 0, 4, 2) to (-2, 0, 2, 4).
        float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (const Vec2& q : p) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        return {minX, minY, maxX - minX, maxY - minY};
    }
    // this applied first, then `outer`.
    [[nodiscard]] constexpr AffineTransform then(const AffineTransform& o) const
    {
        // Order matters: doubling and then moving by 10 takes x = 1 to 12, the other way round to
        // 22.
        return {a * o.a + b * o.c,          a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d,          tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    [[nodiscard]] AffineTransform inverted() const
    {
        float det = a * d - b * c;
        // A scale of zero on either axis flattens the plane and has no inverse. The identity
        // returned then leaves points unchanged, and callers get no other sign of it.
        if (det == 0.0f) {
            return identity();
        }
        float inv = 1.0f / det;
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
};

} // namespace zen
