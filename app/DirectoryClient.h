#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "kit/directory/RadioBrowser.h"

namespace tolvane {

// The directory client off the main thread. Calls run one after another on the worker of their
// lane; each result comes back on the main thread and is dropped when its receiver is gone.
class DirectoryClient {
public:
    template <class T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;  // set when the call threw
    };

    // A catalog refresh may take minutes when servers fail; searches, votes and click reports
    // go on beside it on a worker of their own.
    enum class Lane { quick, refresh };

    explicit DirectoryClient(std::shared_ptr<RadioBrowserClient> client);
    // Asks every waiting and running call to stop and waits for the workers; their results are
    // dropped.
    ~DirectoryClient();

    DirectoryClient(const DirectoryClient&) = delete;
    DirectoryClient& operator=(const DirectoryClient&) = delete;

    RadioBrowserClient& radioBrowser() { return *client_; }

    // Runs `call` on the lane's worker; `done` runs on the main thread while `receiver` exists.
    template <class T>
    void run(QObject* receiver, std::function<T(RadioBrowserClient&, std::stop_token)> call,
             std::function<void(Outcome<T>)> done, Lane lane = Lane::quick) {
        QPointer<QObject> guard(receiver);
        enqueue(
            [client = client_, guard, call = std::move(call), done = std::move(done)](std::stop_token stop) {
                Outcome<T> outcome;
                try {
                    outcome.value.emplace(call(*client, stop));
                } catch (...) {
                    outcome.error = std::current_exception();
                }
                if (stop.stop_requested()) return;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, done, outcome = std::move(outcome)]() mutable {
                        if (guard) done(std::move(outcome));
                    },
                    Qt::QueuedConnection);
            },
            lane);
    }

private:
    using Job = std::function<void(std::stop_token)>;
    struct Worker {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::deque<Job> jobs;
        std::jthread thread;
    };
    void enqueue(Job job, Lane lane);
    static void work(Worker& worker, std::stop_token stop);

    std::shared_ptr<RadioBrowserClient> client_;
    std::array<Worker, 2> workers_;  // by Lane
};

}  // namespace tolvane
