#include "ui_pages.h"

#include "assets.h"

#include <algorithm>
#include <string>

#ifdef VNT_BRIDGE_EMBEDDED_UI
#include "vantorel/context/context.h"
#include "vantorel/ui-assets/ui-assets.h"
#endif

namespace vnt::bridge {

struct PageServer::Source {
  std::optional<AssetTable> folder;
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

void PageServer::answer(const httplib::Request& req, httplib::Response& res,
                        std::string_view origin) const {
  res.set_header("Cache-Control", "no-store");
  if (source_->folder) {
    auto asset = source_->folder->serve(req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    if (asset->key.ends_with(".html"))
      res.set_header("Content-Security-Policy", page_content_security_policy(origin));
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
  if (served->content_security_policy)
    res.set_header("Content-Security-Policy", *served->content_security_policy);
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
