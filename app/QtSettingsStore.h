#pragma once

#include <QSettings>

#include <functional>
#include <memory>

#include "kit/base/SettingsStore.h"

namespace tolvane {

// The user's settings in a file of their own, written as JSON so that a stored bool reads back as
// a bool and a number as a number (QSettings' INI files read every value back as text). A file
// that is not such JSON is set aside as "<name>.unreadable-<seconds>.conf", and the settings start
// afresh. Every part of the program reads and writes its settings through this one store.
class QtSettingsStore final : public SettingsStore {
public:
    // The user's settings file (~/.config/Tolvane/Tolvane.conf).
    QtSettingsStore();
    // A settings file at `path` (tests).
    explicit QtSettingsStore(const QString& path);

    std::optional<SettingValue> value(std::string_view key) const override;
    void setValue(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;
    void sync();

private:
    void setAsideIfUnreadable(const std::function<std::unique_ptr<QSettings>()>& reopen);

    std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvane
