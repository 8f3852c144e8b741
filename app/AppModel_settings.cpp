/*
 * Moves the user's preferences between the settings store and the model. Reading goes through the
 * same setters as a change by the user, so a preference that is missing or of the wrong type takes
 * its default, and for the theme, the menu bar icon and the matching that default is also written
 * to the store. Hiding explicit stations differs: its save depends on persist_, and a change also
 * rebuilds the index.
 */
#include "app/AppModel.h"
#include "kit/station/ContentFilter.h"

namespace tolvane {

namespace {

constexpr std::string_view themeKey = "theme";
constexpr std::string_view menuBarIconKey = "menuBarIcon";
constexpr std::string_view appleMusicMatchingKey = "appleMusicMatching";

std::optional<bool> storedBool(const SettingsStore& store, std::string_view key) {
    const std::optional<SettingValue> stored = store.value(key);
    if (!stored) return std::nullopt;
    // get_if gives null for a value of another type, so such a value counts as missing and the
    // caller's default applies.
    if (const bool* value = std::get_if<bool>(&*stored)) return *value;
    return std::nullopt;
}

Theme storedTheme(const SettingsStore& store) {
    const std::optional<SettingValue> stored = store.value(themeKey);
    if (stored)
        if (const std::string* raw = std::get_if<std::string>(&*stored))
            if (auto theme = Theme::fromRawValue(QString::fromStdString(*raw))) return *theme;
    return Theme::system;
}

}  // namespace

void AppModel::readSettings() {
    setTheme(storedTheme(*settings_));
    setShowMenuBarIcon(storedBool(*settings_, menuBarIconKey).value_or(true));
    setAppleMusicMatching(storedBool(*settings_, appleMusicMatchingKey).value_or(false));
    setHideExplicit(ContentFilter::load(*settings_).hideExplicit);
}

// The three setters below write the user's settings on every assignment, also without `persist`.
void AppModel::setTheme(Theme theme) {
    assign(theme_, theme, &AppModel::themeChanged);
    settings_->setValue(themeKey, theme.rawValue().toStdString());
}

void AppModel::setShowMenuBarIcon(bool show) {
    assign(showMenuBarIcon_, show, &AppModel::showMenuBarIconChanged);
    settings_->setValue(menuBarIconKey, show);
}

void AppModel::setAppleMusicMatching(bool matching) {
    assign(appleMusicMatching_, matching, &AppModel::appleMusicMatchingChanged);
    settings_->setValue(appleMusicMatchingKey, matching);
}

void AppModel::setHideExplicit(bool hide) {
    // When assign returns false, neither the save nor the index rebuild takes place.
    if (!assign(hideExplicit_, hide, &AppModel::hideExplicitChanged)) return;
    if (persist_) ContentFilter(hide).save(*settings_);
    rebuildIndex();
}

}  // namespace tolvane
