// What a built main page leaves unpinned. The page names every script, stylesheet and font of the build with its
// SHA-384 in its import map's "integrity", and its own module script and stylesheet carry an integrity of their
// own, so that a browser runs none of them from whoever else may serve the page's address; a build that lost
// the pins must fail, not ship.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Scripts, stylesheets and fonts: the files the page must pin.
inline bool is_pinned_kind(std::string_view path) {
  for (std::string_view ext : {".js", ".mjs", ".css", ".ttf", ".woff", ".woff2"})
    if (path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext) return true;
  return false;
}

// What of the build `page` does not pin: each of `files` (paths relative to the page) of a pinned kind that its
// import map does not name with a SHA-384, and each module script or stylesheet tag without an integrity.
inline std::vector<std::string> unpinned(std::string_view page, const std::vector<std::string>& files) {
  std::vector<std::string> out;
  std::string_view map;
  const std::string_view open = "<script type=\"importmap\">";
  if (const auto at = page.find(open); at != std::string_view::npos) {
    const auto end = page.find("</script>", at);
    map =
        page.substr(at + open.size(), end == std::string_view::npos ? std::string_view::npos : end - at - open.size());
  }
  for (const std::string& file : files)
    if (is_pinned_kind(file) && map.find("\"./" + file + "\":\"sha384-") == std::string_view::npos) out.push_back(file);
  // the tags that load code themselves
  for (std::string_view tag_name : {"<script", "<link"}) {
    for (auto at = page.find(tag_name); at != std::string_view::npos; at = page.find(tag_name, at + 1)) {
      const std::string_view tag = page.substr(at, page.find('>', at) - at + 1);
      const bool loads = tag_name == "<script" ? tag.find("type=\"module\"") != std::string_view::npos &&
                                                     tag.find(" src=") != std::string_view::npos
                                               : tag.find("rel=\"stylesheet\"") != std::string_view::npos ||
                                                     tag.find("rel=\"modulepreload\"") != std::string_view::npos;
      if (loads && tag.find(" integrity=\"sha384-") == std::string_view::npos) out.emplace_back(tag);
    }
  }
  return out;
}

}  // namespace korvel
