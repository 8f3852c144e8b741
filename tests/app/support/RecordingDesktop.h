#pragma once

#include <QUrl>

#include <vector>

#include "app/DesktopServices.h"

namespace testpeers {

// Records the addresses the model hands to the desktop.
class RecordingDesktop : public tolvane::DesktopServices {
public:
    std::vector<QUrl> opened;
    void copyText(const QString&) override {}
    void activate(QWindow*) override {}

protected:
    bool openCheckedUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

}  // namespace testpeers
