#pragma once

#include <QString>

#include <functional>
#include <map>

namespace tolvane {

// Opens the program's windows by identifier ("main", "settings", "nowplaying"): each window registers how
// it is shown, or brought forward when it is open already. An identifier nobody registered opens
// nothing.
class WindowRegistry {
public:
    using Opener = std::function<void()>;

    static inline const QString main = QStringLiteral("main");
    static inline const QString settings = QStringLiteral("settings");
    static inline const QString nowPlaying = QStringLiteral("nowplaying");

    void add(const QString& id, Opener open);
    // Whether a window was registered under `id`.
    bool open(const QString& id) const;

private:
    std::map<QString, Opener> openers_;
};

}  // namespace tolvane
