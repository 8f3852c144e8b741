/*
 * Turns each engine callback into one entry of a single list, so a test can ask afterwards what
 * was reported, in what order and with which token. The callbacks append under a mutex, and the
 * queries work on a copy taken under that mutex, so they can run while reports still arrive.
 * Nothing is removed, so answers cover the object's whole life, across tokens.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/interfaces/MediaEngine.h"

namespace testpeers {

// Collects an engine's reports from whatever threads make them.
class RecordingListener : public tolvane::MediaEngine::Listener {
public:
    struct Report {
        enum class Kind { playing, failed, metadata, volume } kind;
        int64_t token;
        std::string description;
        tolvane::MetadataBatch batch;
        tolvane::FailureCause cause = tolvane::FailureCause::station;
        double volume = 0;
        // Taken when the report is built, before add() waits for the lock, so with several threads
        // the times may not rise strictly along the list.
        std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    };

    void playing(int64_t token) override { add({Report::Kind::playing, token, {}, {}}); }
    void failed(int64_t token, std::string description, tolvane::FailureCause cause) override {
        add({Report::Kind::failed, token, std::move(description), {}, cause});
    }
    void metadata(int64_t token, tolvane::MetadataBatch batch) override {
        add({Report::Kind::metadata, token, {}, std::move(batch)});
    }
    void volumeChanged(int64_t token, double volume) override {
        // The empty cause is value-initialised rather than given the member's default; cause
        // counts only in failed reports.
        add({Report::Kind::volume, token, {}, {}, {}, volume});
    }

    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    bool has(Report::Kind kind) const {
        for (const auto& r : reports())
            if (r.kind == kind) return true;
        return false;
    }
    // The first failure's description; empty when none came, but also when a failure had no text,
    // which failureCause() tells apart.
    std::string failure() const {
        for (const auto& r : reports())
            if (r.kind == Report::Kind::failed) return r.description;
        return {};
    }
    std::optional<tolvane::FailureCause> failureCause() const {
        for (const auto& r : reports())
            if (r.kind == Report::Kind::failed) return r.cause;
        return std::nullopt;
    }
    size_t count(Report::Kind kind) const {
        // Both iterators must come from one copy, since each reports() call returns a new vector.
        const auto all = reports();
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [kind](const Report& r) { return r.kind == kind; }));
    }
    // Every text value of the metadata pairs with this identifier, in arrival order.
    std::vector<std::string> values(const std::string& identifier) const {
        std::vector<std::string> out;
        for (const auto& r : reports())
            for (const auto& [key, value] : r.batch.pairs)
                if (key == identifier) out.push_back(value);
        return out;
    }
    std::vector<std::vector<uint8_t>> id3Tags() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : reports())
            if (r.batch.id3) out.push_back(*r.batch.id3);
        return out;
    }

private:
    void add(Report report) {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

}  // namespace testpeers
