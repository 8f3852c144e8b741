#pragma once

#include "app/interfaces/DesktopServices.h"

namespace tolvane {

// The desktop services through Qt: QDesktopServices (the desktop's default handlers, never a
// shell), the system clipboard and window activation.
class QtDesktopServices : public DesktopServices {
public:
    void copyText(const QString& text) override;
    void activate(QWindow* window = nullptr) override;

protected:
    bool openCheckedUrl(const QUrl& url) override;
};

}  // namespace tolvane
