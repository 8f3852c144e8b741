#include "app/DirectoryClient.h"

namespace tolvane {

DirectoryClient::DirectoryClient(std::shared_ptr<RadioBrowserClient> client) : client_(std::move(client)) {
    // A worker starts on its lane's first call, so a model that never asks the directory has no thread.
}

DirectoryClient::~DirectoryClient() {
    // Both are asked first, so neither waits for the other's call to give up.
    for (Worker& worker : workers_) {
        if (!worker.thread.joinable()) continue;
        worker.thread.request_stop();
        worker.wake.notify_all();
    }
    for (Worker& worker : workers_)
        if (worker.thread.joinable()) worker.thread.join();
}

void DirectoryClient::enqueue(Job job, Lane lane) {
    Worker& worker = workers_[static_cast<std::size_t>(lane)];
    {
        std::lock_guard lock(worker.mutex);
        worker.jobs.push_back(std::move(job));
        if (!worker.thread.joinable())
            worker.thread = std::jthread([&worker](std::stop_token stop) { work(worker, stop); });
    }
    worker.wake.notify_one();
}

void DirectoryClient::work(Worker& worker, std::stop_token stop) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(worker.mutex);
            if (!worker.wake.wait(lock, stop, [&worker] { return !worker.jobs.empty(); })) return;
            job = std::move(worker.jobs.front());
            worker.jobs.pop_front();
        }
        job(stop);
    }
}

}  // namespace tolvane
