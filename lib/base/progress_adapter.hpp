#pragma once
// Download progress of an install as the handler's DownloadProgress events, one per report.
#include <cstdint>

#include "base/event.hpp"
#include "download/handler.hpp"

namespace qls::base {

class DownloadProgressAdapter final : public download::Handler {
public:
    explicit DownloadProgressAdapter(base::Handler& handler) : handler_(handler) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        handler_.on_event(DownloadProgress{count, total_count, size, total_size});
    }

private:
    base::Handler& handler_;
};

}  // namespace qls::base
