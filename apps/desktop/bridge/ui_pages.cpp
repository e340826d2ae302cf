#include "ui_pages.h"

#include "assets.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef VNT_BRIDGE_EMBEDDED_UI
#include "vantorel/context/context.h"
#include "vantorel/ui-assets/ui-assets.h"
#endif

namespace vnt::bridge {

std::string with_page_shim(std::string_view html) {
  const std::string tag = "<script src=\"" + std::string(kPageShimPath) + "\"></script>";
  std::string out(html);
  std::string lowered(html);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t at = lowered.find("<head"); at != std::string::npos;
       at = lowered.find("<head", at + 1)) {
    const char after = at + 5 < lowered.size() ? lowered[at + 5] : '\0';
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r') continue;
    const std::size_t end = lowered.find('>', at);
    if (end == std::string::npos) break;
    return out.insert(end + 1, tag);
  }
  return tag + out;
}

namespace {

// The shim is the fixture's, the one file every browser stand-in for the window uses.
std::string page_shim_script() {
  for (auto& [key, bytes] : fixture_files())
    if (key == "/vantorel-shim.js") return bytes;
  return {};
}

}  // namespace

struct PageServer::Source {
  std::optional<AssetTable> folder;
  std::string page_shim = page_shim_script();
#ifdef VNT_BRIDGE_EMBEDDED_UI
  context::ApplicationContext context = context::generated_context(ui_assets::embedded_assets());
#endif
};

PageServer::PageServer(const std::optional<std::filesystem::path>& folder)
    : source_(std::make_unique<Source>()) {
  if (folder) {
    source_->folder.emplace(folder_files(*folder));
    return;
  }
#ifndef VNT_BRIDGE_EMBEDDED_UI
  // Built without the user interface (no node tool chain): the fixture page stands in.
  source_->folder.emplace(fixture_files());
#endif
}

PageServer::~PageServer() = default;

void PageServer::answer_page_shim(httplib::Response& res) const {
  res.set_header("Cache-Control", "no-store");
  res.set_content(source_->page_shim, "text/javascript");
}

void PageServer::answer(const httplib::Request& req, httplib::Response& res,
                        std::string_view origin, bool page_shim) const {
  res.set_header("Cache-Control", "no-store");
  if (source_->folder) {
    auto asset = source_->folder->serve(req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    if (asset->key.ends_with(".html")) {
      res.set_header("Content-Security-Policy", page_content_security_policy(origin));
      if (page_shim) asset->body = with_page_shim(asset->body);
    }
    res.set_content(std::move(asset->body), asset->content_type);
    return;
  }
#ifdef VNT_BRIDGE_EMBEDDED_UI
  // The bridge serves over plain HTTP on its own origin, which "'self'" already names.
  auto served = context::serve(source_->context, req.target);
  if (!served) {
    res.status = 500;
    res.set_content(served.error(), "text/plain");
    return;
  }
  if (served->content_security_policy) {
    res.set_header("Content-Security-Policy", *served->content_security_policy);
    // Its policy allows scripts of the page's own origin, which the shim is.
    if (page_shim) served->body = with_page_shim(served->body);
  }
  // A sized provider rather than a body: the server would otherwise Brotli-compress every
  // script again at its highest quality on each request, which costs seconds.
  auto body = std::make_shared<std::string>(std::move(served->body));
  res.set_content_provider(
      body->size(), served->content_type,
      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, std::min(length, body->size() - offset));
      });
#endif
}

}  // namespace vnt::bridge
