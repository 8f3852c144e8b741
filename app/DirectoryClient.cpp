#include "app/DirectoryClient.h"

namespace tolvane {

DirectoryClient::DirectoryClient(std::shared_ptr<RadioBrowserClient> client) : client_(std::move(client)) {
    // The worker starts on the first call, so a model that never asks the directory has no thread.
}

DirectoryClient::~DirectoryClient() {
    if (worker_.joinable()) {
        worker_.request_stop();
        wake_.notify_all();
        worker_.join();
    }
}

void DirectoryClient::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    wake_.notify_one();
}

void DirectoryClient::work(std::stop_token stop) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(stop);
    }
}

}  // namespace tolvane
