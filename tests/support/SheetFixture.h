// Small texture sheets written by tests: a picture of solid blocks and its property list.
#pragma once

#include "engine/Image.h"

#include <string>
#include <vector>

namespace testsupport {

struct SheetFrame {
    std::string name;
    int x, y, w, h;       // where the pixels lie in the picture (w x h before any rotation)
    bool rotated = false; // pixels stored as h x w, turned a quarter clockwise
    float offsetX = 0, offsetY = 0;
    int sourceW = 0, sourceH = 0; // untrimmed size; 0 means the frame's own size
};

// Writes `dir/name.png` from `picture` and `dir/name.plist` listing `frames` in the given format
// (2 or 3). Returns the property list's path.
std::string writeSheet(const std::string& dir, const std::string& name, const zen::Image& picture,
                       const std::vector<SheetFrame>& frames, int format = 2);

// Writes text to a file; returns its path.
std::string writeText(const std::string& path, const std::string& text);

} // namespace testsupport
