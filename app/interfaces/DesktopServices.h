#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QWindow;

namespace tolvane {

class Station;

// What the program asks of the desktop outside its own windows: opening addresses in the user's
// default handler, the clipboard and bringing the program forward. platform/desktop implements
// it; tests record the calls.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Hands an address to the user's default handler. Only http and https addresses with a host
    // and mailto addresses are ever handed on; anything else is refused and logged. Returns
    // whether the address was handed on.
    bool openUrl(const QUrl& url);
    static bool isOpenable(const QUrl& url);
    // The address a station's website opens at: its homepage as the station data accepts it, read
    // the lenient way a browser reads a typed address, so that a character such as "|" or "{" is
    // escaped rather than refusing the whole address. None when there is nothing to open.
    static std::optional<QUrl> homepageAddress(const Station& station);

    // Replaces what the clipboard holds with one plain text.
    virtual void copyText(const QString& text) = 0;
    // Brings the program forward with `window` in front: the window last active when none is given.
    virtual void activate(QWindow* window = nullptr) = 0;

protected:
    // Called only with addresses that isOpenable accepts.
    virtual bool openCheckedUrl(const QUrl& url) = 0;
};

}  // namespace tolvane
