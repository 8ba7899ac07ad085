// The web page written beside a tile pyramid: a copy of the page and its zoomable viewer, installed
// with velm under share/dulcivane/web, with the roll's title and tile source filled in.
#pragma once

#include "tools/velm/tile_pyramid.h"

#include <string>

struct TilePage {
    std::string title; // the page's title, plain text
    PyramidFormat format;
    int tileSize;
    std::uint32_t width; // the pyramid's full-resolution size
    std::uint32_t height;
};

// The folder holding the page and its viewer, beside velm's own: <bin>/../share/dulcivane/web.
std::string webFolder();
// Says why (on standard error) and returns false when the page's files are not in webFolder.
bool checkWebFolder(const char* command);
// Writes folder/index.html and copies the viewer beside it; the pyramid (roll.dzi and roll_files/,
// or roll/info.json) must already be in folder. False (having said why) on failure.
bool writeTilePage(const char* command, const std::string& folder, const TilePage& page);
