#pragma once

#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/interfaces/MusicSearch.h"
#include "kit/directory/HTTPTransport.h"

namespace tolvane {

// The public iTunes Search web API: the first song for the song's search text. Requests run on
// threads of their own; the destructor stops and waits for them.
class ITunesMusicSearch final : public MusicSearch {
public:
    static constexpr std::chrono::seconds idleTimeout{10};

    // `country`: an ISO territory code or empty; `endpoint` is replaced only by tests.
    ITunesMusicSearch(std::shared_ptr<HTTPTransport> transport, std::string country,
                      QUrl endpoint = QUrl(QStringLiteral("https://itunes.apple.com/search")));
    ~ITunesMusicSearch() override;

    void find(const Song& song, QObject* receiver, Answer answer) override;

    // The request address for a search text.
    QUrl requestURL(const std::string& term) const;
    // The catalog page in a search answer; none for anything unusable.
    static std::optional<QUrl> pageIn(const std::string& body);

private:
    struct Job {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::shared_ptr<HTTPTransport> transport_;
    std::string country_;
    QUrl endpoint_;
    std::mutex mutex_;
    std::vector<Job> jobs_;
};

// The desktop locale's territory code, empty for C and POSIX locales.
std::string desktopTerritory();

}  // namespace tolvane
