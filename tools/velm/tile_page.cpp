// Filling in the page template. The tile source goes into the page itself, since a page opened
// from disk may load images but a browser refuses it to read the pyramid's descriptor files.
#include "tools/velm/tile_page.h"

#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const PAGE_TEMPLATE = "roll.html";
const char* const VIEWER_FOLDER = "openseadragon";
const char* const VIEWER_SCRIPT = "openseadragon/openseadragon.min.js";

bool readText(const fs::path& path, std::string& text) {
    std::ifstream stream(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad() && stream.is_open();
}

std::string escapeHtml(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A Deep Zoom descriptor as the viewer takes it inline, the same fields as roll.dzi.
std::string dziSource(const TilePage& page) {
    std::ostringstream source;
    source << "{\"Image\": {\"xmlns\": \"http://schemas.microsoft.com/deepzoom/2008\", "
           << "\"Url\": \"roll_files/\", \"Format\": \"png\", \"Overlap\": \""
           << pyramidOverlap(page.format) << "\", \"TileSize\": \"" << page.tileSize
           << "\", \"Size\": {\"Width\": \"" << page.width << "\", \"Height\": \"" << page.height
           << "\"}}}";
    return source.str();
}

// info.json as written, with the tiles found relative to the page and as PNG.
bool iiifSource(const std::string& folder, std::string& source) {
    std::string info;
    if (!readText(fs::path(folder) / "roll" / "info.json", info) || info.empty()) {
        return false;
    }
    source = "Object.assign(" + info + ", {\"@id\": \"roll\", \"tileFormat\": \"png\"})";
    return true;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string webFolder() {
    std::error_code error;
    // This program is in libexec/dulcivane/, beside share/.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path().parent_path() / "share" / "dulcivane" / "web")
        .string();
}

bool checkWebFolder(const char* command) {
    const fs::path web = webFolder();
    std::error_code error;
    if (!fs::is_regular_file(web / PAGE_TEMPLATE, error) ||
        !fs::is_regular_file(web / VIEWER_SCRIPT, error)) {
        reportError(command, "the web page's files are not installed in %s.",
                    shownText(web.string()).c_str());
        return false;
    }
    return true;
}

bool writeTilePage(const char* command, const std::string& folder, const TilePage& page) {
    const fs::path web = webFolder();
    std::string html;
    std::string source = dziSource(page);
    if (!readText(web / PAGE_TEMPLATE, html) ||
        (page.format == PyramidFormat::Iiif && !iiifSource(folder, source))) {
        reportError(command, "cannot read the page template or the pyramid's info.json.");
        return false;
    }
    replaceAll(html, "@TITLE@", escapeHtml(page.title));
    replaceAll(html, "@TILE_SOURCE@", source);

    std::error_code error;
    fs::copy(web / VIEWER_FOLDER, fs::path(folder) / VIEWER_FOLDER, fs::copy_options::recursive,
             error);
    std::ofstream out(fs::path(folder) / "index.html", std::ios::binary);
    out << html;
    out.close();
    if (error || !out) {
        reportError(command, "cannot write the page into %s.", shownText(folder).c_str());
        return false;
    }
    return true;
}
