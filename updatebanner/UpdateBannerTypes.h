#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace updatebanner {

// How far the offered update has come.
enum class UpdateBannerStage { notDownloaded, downloaded, installing };
// The buttons the bar can show.
enum class UpdateBannerAction { whatsNew, skip, later, install };
// What the bar hands to the banner's handler.
enum class UpdateBannerChoice { install, later, skip, showFullWindow };
// Where an offered update goes.
enum class UpdateBannerRoute { banner, standard };
// How the bar goes into a window.
enum class UpdateBannerPlacement { titlebarAccessory, overlay };

// One window as the window choice sees it.
struct UpdateWindowCandidate {
    int id = 0;
    bool isVisible = false;
    bool isMiniaturized = false;
    bool isKey = false;
    bool isMain = false;
    bool canBecomeMain = false;
    bool isNormalLevel = true;
    bool isSheet = false;
    bool isPanel = false;
    bool isUpdaterWindow = false;
    bool hasTitleBar = true;
    double width = 0;
    double height = 0;

    bool operator==(const UpdateWindowCandidate&) const = default;
};

}  // namespace updatebanner
