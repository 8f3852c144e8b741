#pragma once

#include <optional>

#include "app/Locator.h"

namespace testpeers {

// A location service the test answers by hand; what it was asked lives in a log the test keeps,
// since the model owns the source.
class FakeLocationSource : public tolvane::LocationSource {
public:
    struct Log {
        int requests = 0;
        Answer answer;
        // Answers as the service would, to whoever waits.
        void reply(std::optional<tolvane::Coordinate> position) const { answer(position); }
    };

    explicit FakeLocationSource(Log& log) : log_(log) {}
    void setAnswer(Answer answer) override { log_.answer = std::move(answer); }
    void requestUpdate() override { ++log_.requests; }

private:
    Log& log_;
};

}  // namespace testpeers
