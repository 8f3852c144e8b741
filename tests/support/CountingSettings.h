#pragma once

#include <map>
#include <string>

#include "kit/base/SettingsStore.h"

namespace testpeers {

// Settings in memory that count how often each key is read and written.
class CountingSettings : public tolvane::MemorySettingsStore {
public:
    std::optional<tolvane::SettingValue> value(std::string_view key) const override {
        ++reads[std::string(key)];
        return MemorySettingsStore::value(key);
    }
    void setValue(std::string_view key, tolvane::SettingValue value) override {
        ++writes[std::string(key)];
        MemorySettingsStore::setValue(key, std::move(value));
    }
    mutable std::map<std::string, int> reads;
    std::map<std::string, int> writes;
};

}  // namespace testpeers
