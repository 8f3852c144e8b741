#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include "app/interfaces/DesktopServices.h"
#include "app/interfaces/SaveDialog.h"

namespace testpeers {

// Records what the model asks of the desktop.
class RecordingDesktop : public tolvane::DesktopServices {
public:
    std::vector<QUrl> opened;
    std::vector<QString> copied;
    int activations = 0;

    void copyText(const QString& text) override { copied.push_back(text); }
    void activate(QWindow*) override { ++activations; }

protected:
    bool openCheckedUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

// Answers for the user with `answer`; `whileOpen` runs while the dialog is "open".
class RecordingSaveDialog : public tolvane::SaveDialog {
public:
    std::optional<QString> answer;
    std::function<void()> whileOpen;
    std::vector<Options> shown;

    std::optional<QString> run(const Options& options) override {
        shown.push_back(options);
        if (whileOpen) whileOpen();
        return answer;
    }
};

}  // namespace testpeers
