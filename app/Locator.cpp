#include "app/Locator.h"

namespace tolvane {

Locator::Locator(std::unique_ptr<LocationSource> source, TimerFactory makeTimer)
    : source_(std::move(source)), giveUp_(makeTimer()) {
    if (source_) source_->setAnswer([this](std::optional<Coordinate> value) { resumeAll(value); });
}

Locator::~Locator() = default;

void Locator::locate(Answer answer) {
    if (!source_) {
        answer(std::nullopt);
        return;
    }
    waiting_.push_back(std::move(answer));
    if (waiting_.size() > 1) return;
    // Each give-up ends only the request it was armed for: a newer request keeps its full time.
    const uint64_t request = ++request_;
    giveUp_->start(giveUpAfter, [this, request] {
        if (request == request_) resumeAll(std::nullopt);
    });
    source_->requestUpdate();
}

void Locator::resumeAll(std::optional<Coordinate> value) {
    std::vector<Answer> waiting;
    waiting.swap(waiting_);
    if (waiting.empty()) return;
    giveUp_->cancel();
    for (Answer& answer : waiting) answer(value);
}

}  // namespace tolvane
