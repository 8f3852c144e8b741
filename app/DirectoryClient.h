#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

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

// The directory client on a worker thread of its own. Calls run one after another off the main
// thread; each result comes back on the main thread and is dropped when its receiver is gone.
class DirectoryClient {
public:
    template <class T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;  // set when the call threw
    };

    explicit DirectoryClient(std::shared_ptr<RadioBrowserClient> client);
    // Asks every waiting and running call to stop and waits for the worker; their results are dropped.
    ~DirectoryClient();

    DirectoryClient(const DirectoryClient&) = delete;
    DirectoryClient& operator=(const DirectoryClient&) = delete;

    RadioBrowserClient& radioBrowser() { return *client_; }

    // Runs `call` on the worker; `done` runs on the main thread while `receiver` exists.
    template <class T>
    void run(QObject* receiver, std::function<T(RadioBrowserClient&, std::stop_token)> call,
             std::function<void(Outcome<T>)> done) {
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
            });
    }

private:
    using Job = std::function<void(std::stop_token)>;
    void enqueue(Job job);
    void work(std::stop_token stop);

    std::shared_ptr<RadioBrowserClient> client_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::jthread worker_;
};

}  // namespace tolvane
