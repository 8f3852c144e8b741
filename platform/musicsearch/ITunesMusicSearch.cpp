/*
 * Looks up a song with one web request and hands back its catalog page, or nothing when there is
 * no usable match. find() builds the address with requestURL(), runs the transfer on a new thread,
 * reads the reply with pageIn() and queues the answer to the application object's thread. The job
 * list keeps the threads joinable until a later find() or the destructor removes them.
 */
#include "platform/musicsearch/ITunesMusicSearch.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace tolvane {

std::string desktopTerritory() {
    const QLocale::Territory territory = QLocale::system().territory();
    // An empty code makes requestURL() leave the country out.
    if (territory == QLocale::AnyTerritory) return {};
    return QLocale::territoryToCode(territory).toStdString();
}

ITunesMusicSearch::ITunesMusicSearch(std::shared_ptr<HTTPTransport> transport, std::string country,
                                     QUrl endpoint)
    : transport_(std::move(transport)), country_(std::move(country)), endpoint_(std::move(endpoint)) {}

ITunesMusicSearch::~ITunesMusicSearch() {
    std::lock_guard lock(mutex_);
    // All jobs are told to stop before the first join, so their waits overlap instead of adding
    // up. The threads do not take the mutex, so joining under it cannot block them.
    for (Job& job : jobs_) job.thread.request_stop();
    jobs_.clear();  // joins
}

QUrl ITunesMusicSearch::requestURL(const std::string& term) const {
    QUrl url = withTerm(endpoint_, term);
    QString query = url.query(QUrl::FullyEncoded);
    query += QStringLiteral("&media=music&entity=song&limit=1");
    // A country of "DE" adds &country=DE.
    if (!country_.empty())
        query += QStringLiteral("&country=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(country_)));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<QUrl> ITunesMusicSearch::pageIn(const std::string& body) {
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and ends
    // in the next check.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto results = answer.find("results");
    if (results == answer.end() || !results->is_array() || results->empty()) return std::nullopt;
    const nlohmann::json& first = results->front();
    if (!first.is_object()) return std::nullopt;
    const auto page = first.find("trackViewUrl");
    if (page == first.end() || !page->is_string()) return std::nullopt;
    QUrl url(QString::fromStdString(page->get<std::string>()), QUrl::StrictMode);
    if (!isAppleMusicAddress(url)) return std::nullopt;
    return url;
}

void ITunesMusicSearch::find(const Song& song, QObject* receiver, Answer answer) {
    HTTPRequest request;
    request.url = requestURL(song.searchText()).toString(QUrl::FullyEncoded).toStdString();
    request.idleTimeout = idleTimeout;
    request.connectTimeout = idleTimeout;
    request.maxBodyBytes = 1024 * 1024;

    auto done = std::make_shared<std::atomic<bool>>(false);
    // The receiver may be destroyed while the request runs; the pointer then turns null and the
    // answer is dropped.
    QPointer<QObject> guard(receiver);
    std::jthread thread([transport = transport_, request = std::move(request), guard,
                         answer = std::move(answer), done](std::stop_token stop) {
        std::optional<QUrl> page;
        try {
            const HTTPResponse response = transport->data(request, stop);
            if (response.status == 200) page = pageIn(response.body);
        } catch (...) {
            // Every failure means no match.
        }
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, answer, page] {
                    if (guard) answer(page);
                },
                Qt::QueuedConnection);
        *done = true;
    });

    std::lock_guard lock(mutex_);
    // Erasing a job joins its thread, which is brief because setting the flag is the last thing
    // the thread does.
    std::erase_if(jobs_, [](const Job& job) { return job.done->load(); });
    jobs_.push_back(Job{std::move(thread), std::move(done)});
}

}  // namespace tolvane
