#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvane {

// A stored setting keeps its type: a saved false reads back as a bool false, never as text.
using SettingValue = std::variant<bool, int64_t, double, std::string>;

// The user's settings. The application backs it with its settings file; tests use the memory
// store below.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<SettingValue> value(std::string_view key) const = 0;
    virtual void setValue(std::string_view key, SettingValue value) = 0;
    virtual void remove(std::string_view key) = 0;
};

class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> value(std::string_view key) const override {
        const auto it = values_.find(std::string(key));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void setValue(std::string_view key, SettingValue value) override {
        values_[std::string(key)] = std::move(value);
    }
    void remove(std::string_view key) override { values_.erase(std::string(key)); }

private:
    std::map<std::string, SettingValue> values_;
};

}  // namespace tolvane
